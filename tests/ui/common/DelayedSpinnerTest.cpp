#include <gtest/gtest.h>
#include <gtkmm/window.h>

#include <chrono>

#include "support/ui/MainLoopWait.h"
#include "support/ui/SharedDelegate.h"
#include "ui/layout/DelayedSpinner.h"

namespace quorvel {
namespace {

// A short wait shows nothing; a longer one shows the spinner turning, until the work ends.
TEST(DelayedSpinner, ShowsOnlyOnceTheWorkHasLastedTheDelay) {
    test::sharedDelegate();  // the toolkit is up
    Gtk::Window window;
    auto* spinner = Gtk::make_managed<DelayedSpinner>(std::chrono::milliseconds(50));
    window.set_child(*spinner);
    window.present();
    spinner->setWorking(true);
    EXPECT_FALSE(spinner->get_visible());
    ASSERT_TRUE(test::waitUntil([&] { return spinner->get_visible() && spinner->get_spinning(); }));
    spinner->setWorking(false);
    EXPECT_FALSE(spinner->get_visible());
    EXPECT_FALSE(spinner->get_spinning());
    // Work that begins again waits its own delay.
    spinner->setWorking(true);
    EXPECT_FALSE(spinner->get_visible());
    ASSERT_TRUE(test::waitUntil([&] { return spinner->get_visible(); }));
    spinner->setWorking(false);
}

}  // namespace
}  // namespace quorvel
