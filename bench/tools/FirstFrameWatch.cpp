// Prints the moment (CLOCK_REALTIME, nanoseconds) at which the next program to open a window
// on the display first draws into it: the first damage to a top-level window created and
// mapped after this started. Prints "ready" once it watches.
//
// usage: bench_first_frame_watch [TIMEOUT_SECONDS]
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <sys/select.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

// Windows come and go while we look at them; their errors mean nothing here.
int ignoreErrors(Display*, XErrorEvent*) { return 0; }

long long nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool waitForEvent(Display* display, std::chrono::steady_clock::time_point deadline) {
    while (XPending(display) == 0) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero()) return false;
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(left).count();
        timeval timeout{static_cast<time_t>(micros / 1000000),
                        static_cast<suseconds_t>(micros % 1000000)};
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(ConnectionNumber(display), &fds);
        select(ConnectionNumber(display) + 1, &fds, nullptr, nullptr, &timeout);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const int timeoutSeconds = argc > 1 ? std::atoi(argv[1]) : 30;
    Display* display = XOpenDisplay(nullptr);
    int damageEvent = 0;
    int damageError = 0;
    if (!display || !XDamageQueryExtension(display, &damageEvent, &damageError)) return 1;
    XSetErrorHandler(ignoreErrors);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    std::puts("ready");
    std::fflush(stdout);
    std::set<Window> mapped;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    while (waitForEvent(display, deadline)) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == CreateNotify) {
            XDamageCreate(display, event.xcreatewindow.window, XDamageReportNonEmpty);
        } else if (event.type == MapNotify) {
            mapped.insert(event.xmap.window);
        } else if (event.type == damageEvent + XDamageNotify) {
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            if (mapped.contains(damage.drawable)) {
                std::printf("%lld\n", nowNanoseconds());
                return 0;
            }
        }
    }
    return 1;
}
