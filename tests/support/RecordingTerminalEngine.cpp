#include "RecordingTerminalEngine.h"

namespace quorvel::test {

TerminalEngineFactory RecordingTerminalEngine::factory(RecordingTerminalEngine** built) {
    return [built](FileDropHandler onFileDrop) -> std::unique_ptr<TerminalEngineView> {
        auto view = std::make_unique<RecordingTerminalEngine>();
        view->fileDropHandler = std::move(onFileDrop);
        if (built) *built = view.get();
        return view;
    };
}

void RecordingTerminalEngine::setEventHandler(std::weak_ptr<TerminalEventHandler> newHandler) {
    calls.push_back("setEventHandler");
    handler = std::move(newHandler);
}

void RecordingTerminalEngine::launchChild(const std::string& executable,
                                          const std::vector<std::string>& arguments,
                                          const std::vector<std::string>& environment,
                                          const std::optional<std::string>& argv0,
                                          const std::optional<std::string>& workingDirectory) {
    calls.push_back("launchChild");
    launches.push_back({executable, arguments, environment, argv0, workingDirectory});
}

std::optional<int> RecordingTerminalEngine::childProcessID() const {
    calls.push_back("childProcessID");
    return childPID;
}

void RecordingTerminalEngine::endChild() {
    calls.push_back("endChild");
    if (onEndChild) onEndChild();
}

void RecordingTerminalEngine::pasteText(std::string_view text) {
    calls.push_back("pasteText");
    pasted.append(text);
    emitInput(text);
}

void RecordingTerminalEngine::typeText(std::string_view text) {
    calls.push_back("typeText");
    typed += text;
    emitInput(text);
}

void RecordingTerminalEngine::writeLineAbove(std::string_view line) {
    calls.push_back("writeLineAbove");
    written += std::string(line) + "\n";
}

void RecordingTerminalEngine::writeToScreen(std::string_view text) {
    calls.push_back("writeToScreen");
    written += text;
}

void RecordingTerminalEngine::setDefaultTextColor(const TerminalColor& color) {
    calls.push_back("setDefaultTextColor");
    textColor = color;
}

void RecordingTerminalEngine::setDefaultBackgroundColor(const TerminalColor& color) {
    calls.push_back("setDefaultBackgroundColor");
    backgroundColor = color;
}

void RecordingTerminalEngine::setInsertionCursorColor(const TerminalColor& color) {
    calls.push_back("setInsertionCursorColor");
    cursorColor = color;
}

void RecordingTerminalEngine::setAnsiPalette(const std::array<PaletteColor, 16>& colors) {
    calls.push_back("setAnsiPalette");
    palette = colors;
}

void RecordingTerminalEngine::setOptionSendsMeta(bool value) {
    calls.push_back("setOptionSendsMeta");
    sendsMeta = value;
}

void RecordingTerminalEngine::emitResized(int columns, int rows) {
    if (auto target = handler.lock()) target->terminalResized(columns, rows);
}

void RecordingTerminalEngine::emitTitle(const std::string& title) {
    if (auto target = handler.lock()) target->terminalTitleChanged(title);
}

void RecordingTerminalEngine::emitDirectory(const std::optional<std::string>& directory) {
    if (auto target = handler.lock()) target->terminalDirectoryChanged(directory);
}

void RecordingTerminalEngine::emitProcessEnded(std::optional<std::int32_t> waitStatus) {
    if (auto target = handler.lock()) target->terminalProcessEnded(waitStatus);
}

void RecordingTerminalEngine::emitInput(std::string_view bytes) {
    if (auto target = handler.lock()) target->terminalInputSent(bytes, lineBuffered);
}

void RecordingTerminalEngine::emitCurrentFile(const std::optional<std::string>& uri) {
    if (auto target = handler.lock()) target->terminalCurrentFileChanged(uri);
}

}  // namespace quorvel::test
