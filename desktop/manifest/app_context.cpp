// Assembly of the application context, and the start-up thread with the large stack that builds it.
#include "app_context.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <stdexcept>

namespace ambrel::manifest {

namespace {

// Assembles the application context and can do so on a thread with a larger stack. The assembly
// checks the build settings and the embedded files first, then collects the page API scripts in
// the order listed here and resolves the permissions; the first problem is thrown. On the separate
// thread, a job record carries the builder in and the result or a failure flag out.
constexpr const char* kPageApiNames[] = {"core", "deep-link", "opener", "updater"};
constexpr std::size_t kContextStack = 8 * 1024 * 1024;

// Lives on the starting thread's stack and needs no lock, because that thread reads it only after
// the join.
struct ContextJob {
    const std::function<AppContext()>* build;
    std::optional<AppContext> result;
    bool failed = false;
};

// No exception may leave a thread's start function, so failures become a flag and any reason is
// printed here.
void* run_context_job(void* arg) {
    auto* job = static_cast<ContextJob*>(arg);
    try {
        job->result.emplace((*job->build)());
    } catch (const std::exception& error) {
        std::fprintf(stderr, "ambrel-desktop: %s\n", error.what());
        job->failed = true;
    } catch (...) {
        job->failed = true;
    }
    return nullptr;
}

}  // namespace

AppContext app_context(const EmbeddedTable& files, const BuildSettings& settings) {
    if (auto problem = check_build_settings(settings); !problem.empty()) throw std::runtime_error(problem);
    EmbeddedFiles assets(files);
    if (auto problem = assets.check(); !problem.empty()) throw std::runtime_error(problem);
    std::vector<PageApiScript> scripts;
    for (const char* name : kPageApiNames) {
        auto text = assets.text(name);
        if (!text) throw std::runtime_error(std::string("the page API script is missing: ") + name);
        // The text is only a view, so the embedded data must outlive the context.
        scripts.push_back({name, *text});
    }
    auto manifests = permission_manifests();
    // Must come before the return below, which moves the manifests away.
    auto table = resolve(manifests, main_capability());
    return AppContext{make_config(settings), make_package_info(), assets,
                      std::move(manifests),  std::move(table),    std::move(scripts)};
}

AppContext build_app_context_on_own_thread(const std::function<AppContext()>& build) {
    ContextJob job{&build, std::nullopt};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, kContextStack);
    pthread_t thread;
    // pthread_create returns its error code and does not set errno, hence strerror(error).
    int error = pthread_create(&thread, &attributes, run_context_job, &job);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", std::strerror(error));
        std::fflush(stderr);
        // _Exit runs no destructors or exit handlers, so standard error is flushed first.
        std::_Exit(101);
    }
    pthread_join(thread, nullptr);
    if (job.failed || !job.result) {
        std::fprintf(stderr, "ambrel-desktop: the generated application context failed during creation\n");
        std::fflush(stderr);
        std::_Exit(101);
    }
    return std::move(*job.result);
}

}  // namespace ambrel::manifest
