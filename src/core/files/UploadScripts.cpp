/*
 * Builds the shell scripts of an upload's steps. Each public function picks a program from
 * hostscripts and goes through inFolder(), which puts kUploadFolder in front of it and
 * quorvel_folder before the step's own values. hostScript then joins steps, values and arguments.
 * Arguments are flat lists, with a fixed number of entries per item or place.
 */
#include "core/files/UploadScripts.h"

#include "HostScripts.h"
#include "core/ssh/RemoteToolRunner.h"

namespace quorvel {

namespace {

std::string stagedPath(const StagedUpload::Place& place, std::size_t group,
                       const StagedUpload::Item& item) {
    // Place name, group number and the item's source name, joined by slashes: name N, group 2 and
    // source name a.txt give N/2/a.txt.
    return place.name + "/" + std::to_string(group) + "/" + StagedUpload::sourceName(item.file);
}

}  // namespace

std::string UploadScripts::inFolder(std::string_view program, const std::string& folder,
                                    std::vector<ScriptValue> values,
                                    const std::vector<std::string>& arguments) {
    std::string steps(hostscripts::kUploadFolder);
    steps.append(program);
    // Put first, so quorvel_folder comes before every value of the step.
    values.insert(values.begin(), {"quorvel_folder", folder});
    return hostScript(steps, values, arguments);
}

std::string UploadScripts::prepare(const StagedUpload::Place& place, std::size_t groupCount) {
    return inFolder(hostscripts::kUploadPrepare, place.folder,
                    {{"quorvel_name", place.name},
                     {"quorvel_groups", std::to_string(groupCount)},
                     {"quorvel_prefix", StagedUpload::kPrefix},
                     {"quorvel_letters", std::to_string(StagedUpload::kStagingLetters)},
                     {"quorvel_stale_minutes", std::to_string(StagedUpload::kStaleMinutes)}});
}

std::string UploadScripts::finish(const StagedUpload::Place& place,
                                  const std::vector<StagedUpload::Item>& items,
                                  const std::vector<std::size_t>& groups) {
    // Four arguments per item: staged path, target name, Replaces as its integer, then standing.
    // groups needs an entry for every item index.
    std::vector<std::string> arguments;
    for (std::size_t index = 0; index < items.size(); ++index) {
        const auto& item = items[index];
        arguments.push_back(stagedPath(place, groups[index], item));
        arguments.push_back(item.targetName);
        arguments.push_back(std::to_string(static_cast<int>(item.replaces)));
        arguments.push_back(item.standing);
    }
    return inFolder(hostscripts::kUploadPlace, place.folder, {{"quorvel_name", place.name}},
                    arguments);
}

std::string UploadScripts::settle(const StagedUpload::Place& place) {
    return inFolder(hostscripts::kUploadSettle, place.folder, {{"quorvel_name", place.name}});
}

std::string UploadScripts::removal(const std::vector<StagedUpload::Place>& places,
                                   const std::optional<std::string>& waitFor) {
    std::vector<std::string> arguments;
    for (const auto& place : places) {
        arguments.push_back(place.folder);
        arguments.push_back(place.name);
    }
    // quorvel_still_there stays empty when there is no run to wait for.
    const std::string stillThere =
        waitFor ? RemoteToolRunner::runStillThereCommand(*waitFor) : std::string();
    // No single folder applies, because the places are passed as folder and name pairs.
    return inFolder(hostscripts::kUploadRemoval, "", {{"quorvel_still_there", stillThere}},
                    arguments);
}

}  // namespace quorvel
