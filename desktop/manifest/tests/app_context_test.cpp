// Assembling the application context, and the start-up thread that builds it.
#include <gtest/gtest.h>
#include <pthread.h>

#include <stdexcept>

#include "app_context.h"
#include "fixture_tables.h"

namespace ambrel::manifest {
namespace {

// Checks that a context assembles from fixture files and from the compiled ones, that inconsistent
// input throws, and that the start-up helper builds on a separate thread and ends the process on
// failure. The expected counts follow from the plugin lists, so a change to those lists has to be
// repeated here.
TEST(AppContext, AssemblesFromTheFilesAndSettings) {
    auto context = app_context(fixture_web_files(), {"https://ambrel.test", kTestUpdateKey});
    EXPECT_TRUE(context.updater_configured());
    EXPECT_EQ(context.package_info.version.to_string(), "0.3.9");
    EXPECT_TRUE(context.assets.get("/index.html"));
    // The plugin "core", its nine "core:" plugins, and deep-link, opener and updater.
    EXPECT_EQ(context.permission_manifests.size(), 13u);
    // The commands that the nine core default sets grant: 8 path, 4 event, 28 window, 4 webview, 8
    // app, 5 image, 1 resources, 22 menu and 12 tray.
    EXPECT_EQ(context.page_permissions.allowed().size(), 92u);
    std::vector<std::string> names;
    for (const auto& script : context.page_api_scripts) {
        names.push_back(script.name);
        EXPECT_FALSE(script.text.empty()) << script.name;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"core", "deep-link", "opener", "updater"}));
    EXPECT_FALSE(app_context(fixture_web_files(), {}).updater_configured());
}

TEST(AppContext, TheCompiledContextAssembles) {
    auto context = app_context();
    EXPECT_EQ(context.page_api_scripts.size(), 4u);
}

TEST(AppContext, AnInconsistentBuildFails) {
    // The key is the one accepted above, so the plain http origin is what fails.
    EXPECT_THROW(app_context(fixture_web_files(), {"http://ambrel.test", kTestUpdateKey}), std::runtime_error);
    // A table without the page API scripts.
    EXPECT_THROW(app_context(empty_web_files(), {}), std::runtime_error);
}

TEST(AppContext, IsBuiltOnAThreadWithAnEightMebibyteStack) {
    std::size_t stack = 0;
    bool other_thread = false;
    auto main = pthread_self();
    // The stack is measured inside the callback because pthread_self() there names the building
    // thread.
    auto context = build_app_context_on_own_thread([&] {
        pthread_attr_t attributes;
        pthread_getattr_np(pthread_self(), &attributes);
        pthread_attr_getstacksize(&attributes, &stack);
        pthread_attr_destroy(&attributes);
        other_thread = !pthread_equal(main, pthread_self());
        return app_context(fixture_web_files(), {});
    });
    EXPECT_TRUE(other_thread);
    EXPECT_GE(stack, 8u * 1024 * 1024);
    EXPECT_TRUE(context.assets.get("/index.html"));
}

TEST(AppContextDeathTest, AFailureWhileBuildingEndsTheProcessWith101) {
    // This style runs the test in a freshly started process, which suits code that creates
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(build_app_context_on_own_thread([]() -> AppContext { throw std::runtime_error("broken table"); }),
                testing::ExitedWithCode(101), "broken table(.|\n)*the generated application context failed");
}

}  // namespace
}  // namespace ambrel::manifest
