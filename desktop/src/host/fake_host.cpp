// The fake host's recording, answers, UI queue and fake time.
#include "host/fake_host.h"

#include <gtest/gtest.h>

#include <exception>
#include <system_error>

namespace ambrel::host {

// Stands in for the desktop host in tests: operations are noted with the calling thread's name,
// then fail on the test's demand or answer from fields the test sets. Those fields share one
// non-recursive mutex, so methods that call `record`, `failing` or `thread_name` do so before
// locking it. Work posted for the UI thread waits until `run_posted`. Spawned threads are real but
// sleep on a fake clock: `advance` moves it, which wakes the sleepers that are due, and waits
// until they sleep again or end. `shutdown` breaks the sleeps and joins the threads.
Status fake_failure(const std::string& operation) { return Status::failed("fake: " + operation + " fails"); }

// --- FakeHost: recording and failures -----------------------------------------------------------------------

FakeHost::FakeHost()
    : HostBase(manifest::resolve(manifest::permission_manifests(), manifest::main_capability())),
      ui_thread_(std::this_thread::get_id()) {}

// The spawned threads use the mutex, the clock and the maps of this object, so they must be joined
// before the members are destroyed.
FakeHost::~FakeHost() { shutdown(); }

// Takes `mutex_` for the name map, so a caller that already holds it would deadlock. `ui_thread_`
// is const and can be compared before locking.
std::string FakeHost::thread_name() const {
    const auto id = std::this_thread::get_id();
    if (id == ui_thread_) return "ui";
    const std::lock_guard lock(mutex_);
    const auto found = thread_names_.find(id);
    return found == thread_names_.end() ? "other" : found->second;
}

void FakeHost::record(std::string text) {
    // Built before the lock is taken, because `thread_name` locks the same mutex.
    FakeOp op{std::move(text), thread_name()};
    const std::lock_guard lock(mutex_);
    ops_.push_back(std::move(op));
}

std::vector<FakeOp> FakeHost::ops() const {
    const std::lock_guard lock(mutex_);
    return ops_;
}

std::vector<std::string> FakeHost::op_texts(std::string_view prefix) const {
    std::vector<std::string> texts;
    // Works on the copy that `ops()` returns, so other threads may go on recording meanwhile. An
    // empty prefix matches every text.
    for (const auto& op : ops()) {
        if (op.text.starts_with(prefix)) texts.push_back(op.text);
    }
    return texts;
}

void FakeHost::clear_ops() {
    const std::lock_guard lock(mutex_);
    ops_.clear();
}

std::vector<FakeEvent> FakeHost::events() const {
    const std::lock_guard lock(mutex_);
    return events_;
}

void FakeHost::clear_events() {
    const std::lock_guard lock(mutex_);
    events_.clear();
}

std::vector<std::string> FakeHost::diagnostics() const {
    const std::lock_guard lock(mutex_);
    return diagnostics_;
}

// Names are matched exactly and stay in the set until they are removed with `failing` false, so an
// operation fails on each call and not just on the next one.
void FakeHost::fail(std::string operation, bool failing) {
    const std::lock_guard lock(mutex_);
    if (failing) {
        failing_.insert(std::move(operation));
    } else {
        failing_.erase(operation);
    }
}

bool FakeHost::failing(const std::string& operation) const {
    const std::lock_guard lock(mutex_);
    return failing_.contains(operation);
}

// --- FakeHost: the loop and threads -------------------------------------------------------------------------

int FakeHost::run(Handlers handlers) {
    record("run");
    // Copied out first, since the handlers are moved into the base on the next line. They are
    // installed before `setup` runs, so that whatever it triggers already finds them.
    const auto setup = handlers.setup;
    set_handlers(std::move(handlers));
    if (setup) {
        const Status status = setup();
        // A failed setup shows only in this exit code; the error text of the status is not
        // recorded. Without a setup handler the run returns 0 at once, as there is no loop here:
        // the test drives the queue itself.
        if (!status) return 101;
    }
    return 0;
}

void FakeHost::post(std::function<void()> fn) {
    record("post");
    post_effect(std::move(fn));
}

// Queues without recording, so that work put here by the fake's own parts does not show up as a
// "post" of the program.
void FakeHost::post_effect(std::function<void()> fn) {
    const std::lock_guard lock(mutex_);
    posted_.push_back(std::move(fn));
}

bool FakeHost::on_ui_thread() const { return std::this_thread::get_id() == ui_thread_; }

void FakeHost::start_thread(const std::string& name, std::function<void()> body) {
    // Asked for before locking, since `thread_name` takes the same mutex. It is the spawning
    // thread that the record names, not the new one.
    const std::string spawner = thread_name();
    const std::lock_guard lock(mutex_);
    // The counter moves only for unnamed threads: the names "", "poll", "" are recorded as
    // "thread-1", "poll", "thread-2".
    const std::string recorded = name.empty() ? "thread-" + std::to_string(++unnamed_threads_) : name;
    // Noted before the failure check, so a spawn that throws still appears among the operations.
    // It is pushed directly because `record` would lock `mutex_` a second time.
    ops_.push_back({"spawn_thread " + recorded, spawner});
    if (failing_.contains("spawn_thread")) {
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "fake");
    }
    if (holding_) {
        // A held thread is not in `live_` yet, so `settle` does not wait for it and `live_threads`
        // does not count it.
        held_.emplace_back(recorded, std::move(body));
    } else {
        run_thread(recorded, std::move(body));
    }
}

// Lifting the hold affects later spawns only; threads already held still wait for
// `release_threads`.
void FakeHost::hold_threads(bool hold) {
    const std::lock_guard lock(mutex_);
    holding_ = hold;
}

int FakeHost::release_threads() {
    const std::lock_guard lock(mutex_);
    const int released = static_cast<int>(held_.size());
    // The new threads stop at their first lock until this method returns, so no body runs while
    // the held list is being walked. `holding_` is left as it is: if still set, later spawns are
    // held again.
    for (auto& [name, body] : held_) run_thread(name, std::move(body));
    held_.clear();
    return released;
}

void FakeHost::run_thread(std::string name, std::function<void()> body) {
    // The caller's lock on `mutex_` keeps the new thread waiting at its first statement until the
    // two maps below hold its id. Without that, the body could record under "other", or sleep
    // without being tracked by `settle`.
    threads_.emplace_back([this, body = std::move(body)] {
        {
            const std::lock_guard started(mutex_);  // waits until the spawner has registered this thread
        }
        body();
        // Leaving `live_` may be the last thing `settle` waits for, hence the notification. The
        // entry in `thread_names_` stays, and a later thread that gets the same id overwrites it.
        const std::lock_guard ended(mutex_);
        live_.erase(std::this_thread::get_id());
        time_changed_.notify_all();
    });
    // An empty end means awake, so `settle` counts the thread as busy from the moment it is
    // created, even before it has run.
    live_[threads_.back().get_id()] = std::nullopt;
    thread_names_[threads_.back().get_id()] = std::move(name);
}

void FakeHost::sleep_for(std::chrono::milliseconds duration) {
    record("sleep " + std::to_string(duration.count()) + "ms");
    if (on_ui_thread()) {
        // Returns at once and does not wait: the UI thread is the one that advances the fake time,
        // so a real wait here could block the test for good.
        ADD_FAILURE() << "the UI thread was put to sleep for " << duration.count() << " ms";
        return;
    }
    std::unique_lock lock(mutex_);
    if (stopping_) throw ThreadStopped{};
    const auto id = std::this_thread::get_id();
    // The end is fixed from the fake time at the call: a sleep of 500 ms begun at 200 ends at 700,
    // and advancing by 400 to 600 leaves it asleep. A sleep of 0 ms returns without waiting.
    const auto end = now_ + duration;
    // Threads that `run_thread` did not start have no entry; they still sleep on the fake time,
    // but `settle` does not watch them. The iterator stays valid across the wait, since map
    // inserts and the erasing of other entries do not affect it.
    const auto tracked = live_.find(id);
    if (tracked != live_.end()) tracked->second = end;
    // Publishing the end of the sleep may make the last busy thread idle, so a waiting `settle`
    // has to look again.
    time_changed_.notify_all();
    time_changed_.wait(lock, [&] { return stopping_ || now_ >= end; });
    if (tracked != live_.end()) tracked->second = std::nullopt;
    time_changed_.notify_all();
    // Checked again after the wait, which ends on shutdown as well as on time; when both hold, the
    // shutdown wins and the sleep throws.
    if (stopping_) throw ThreadStopped{};
}

void FakeHost::stop_threads() { shutdown(); }

// Only stores the code and returns, so the code after the call goes on running, and a later call
// replaces the code.
void FakeHost::exit(int code) {
    record("exit " + std::to_string(code));
    const std::lock_guard lock(mutex_);
    exit_code_ = code;
}

Status FakeHost::restart() {
    record("restart");
    return failing("restart") ? fake_failure("restart") : Status{};
}

std::optional<int> FakeHost::exit_code() const {
    const std::lock_guard lock(mutex_);
    return exit_code_;
}

int FakeHost::run_posted() {
    EXPECT_TRUE(on_ui_thread()) << "run_posted off the UI thread";
    int ran = 0;
    for (;;) {
        std::function<void()> next;
        {
            // The lock covers only taking the function, not running it, because `next` may itself
            // post or record. Such a new entry goes to the back and runs in this same call: one
            // posted function that posts another gives a count of 2.
            const std::lock_guard lock(mutex_);
            if (posted_.empty()) return ran;
            next = std::move(posted_.front());
            posted_.pop_front();
        }
        next();
        ++ran;
    }
}

std::chrono::milliseconds FakeHost::now() const {
    const std::lock_guard lock(mutex_);
    return now_;
}

void FakeHost::advance(std::chrono::milliseconds step) {
    {
        const std::lock_guard lock(mutex_);
        now_ += step;
        time_changed_.notify_all();
    }
    // Called after the lock is released, since `settle` locks `mutex_` itself. A large step is one
    // jump: a thread that sleeps 100 ms at a time wakes once on `advance` by 1000 and next sleeps
    // until 1100, not ten times in between.
    settle();
}

void FakeHost::settle() {
    std::unique_lock lock(mutex_);
    const bool idle = time_changed_.wait_for(lock, std::chrono::seconds(10), [&] {
        for (const auto& [id, end] : live_) {
            // A thread whose sleep is over counts as busy even before it has woken. With the time
            // moved to 500, an end of 500 keeps this waiting until the thread has run on and
            // either sleeps to a later end or is gone from `live_`; otherwise the test could look
            // at results too early.
            if (!end || *end <= now_) return false;
        }
        return true;
    });
    if (!idle) ADD_FAILURE() << "the host's threads did not go back to sleep within 10 s";
}

int FakeHost::live_threads() const {
    const std::lock_guard lock(mutex_);
    return static_cast<int>(live_.size());
}

void FakeHost::shutdown() {
    std::vector<std::thread> threads;
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        time_changed_.notify_all();
        // Taken out under the lock and joined outside it, because the threads need `mutex_` to
        // leave their sleep and to end. A second call, such as the destructor's, finds only
        // threads started since.
        threads.swap(threads_);
    }
    for (auto& thread : threads) {
        // A spawned thread can get here itself through `stop_threads`, and a thread cannot join
        // itself.
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }
}

// --- FakeHost: the process, files and the desktop -----------------------------------------------------------

std::vector<std::string> FakeHost::arguments() const {
    const std::lock_guard lock(mutex_);
    return arguments_;
}

// A variable set to an empty text is still found and returned as such; only one that is not in the
// map gives none.
std::optional<std::string> FakeHost::env(std::string_view name) const {
    const std::lock_guard lock(mutex_);
    const auto found = env_.find(name);
    return found == env_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// Kept twice: among the operations with its order and thread, and as the bare line for
// `diagnostics`, which `clear_ops` does not empty.
void FakeHost::diagnostic(std::string_view line) {
    record("stderr " + std::string(line));
    const std::lock_guard lock(mutex_);
    diagnostics_.emplace_back(line);
}

Result<std::string> FakeHost::executable_path() const {
    if (failing("executable_path")) return Error{"fake: executable_path fails"};
    const std::lock_guard lock(mutex_);
    return arguments_.empty() ? std::string("/usr/bin/ambrel") : arguments_.front();
}

std::string FakeHost::package_version() const { return "1.2.3"; }

Result<std::filesystem::path> FakeHost::app_data_dir() const {
    const std::lock_guard lock(mutex_);
    if (!app_data_dir_) return Error{"fake: no application data folder"};
    return *app_data_dir_;
}

Result<std::string> FakeHost::read_file(const std::filesystem::path& path) {
    record("read_file " + path.string());
    if (failing("read_file")) return Error{"fake: read_file fails"};
    const std::lock_guard lock(mutex_);
    const auto found = files_.find(path);
    if (found == files_.end()) return Error{"fake: no file " + path.string()};
    return found->second;
}

Status FakeHost::write_file(const std::filesystem::path& path, std::string_view content) {
    record("write_file " + path.string());
    if (failing("write_file")) return fake_failure("write_file");
    const std::lock_guard lock(mutex_);
    // Writing does not create folders: with `dirs_` empty at the start, a write to
    // "/fake/app-data/a.json" fails until `create_dirs("/fake/app-data")` has run. Files placed
    // with `set_file` skip this check.
    if (!dirs_.contains(path.parent_path())) return Status::failed("fake: no folder " + path.parent_path().string());
    files_[path] = std::string(content);
    return {};
}

Status FakeHost::create_dirs(const std::filesystem::path& path) {
    record("create_dirs " + path.string());
    if (failing("create_dirs")) return fake_failure("create_dirs");
    const std::lock_guard lock(mutex_);
    // Adds the folder and its parents up to, but not including, the root: "/fake/app-data" stores
    // "/fake/app-data" and "/fake". The test for an empty path ends the loop for relative paths,
    // which have no root to reach.
    for (auto dir = path; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) dirs_.insert(dir);
    return {};
}

bool FakeHost::file_exists(const std::filesystem::path& path) {
    const std::lock_guard lock(mutex_);
    return files_.contains(path);
}

Result<std::shared_ptr<HostWindow>> FakeHost::make_window(const WindowSpec& params) {
    record("build_window " + params.label);
    if (failing("build_window")) return Error{"fake: build_window fails"};
    auto window = std::make_shared<FakeWindow>(*this, params.label, params.url.value_or(kFakeAppPage));
    FakeWindow::State state;
    state.visible = params.visible;
    state.decorations = params.decorations;
    state.resizable = params.resizable;
    state.skip_taskbar = params.skip_taskbar;
    window->set_state(state);
    const std::lock_guard lock(mutex_);
    // Stored only once the build can no longer fail, so `window_spec` never shows a failed
    // attempt. A later build under the same label replaces the entry.
    window_specs_[params.label] = params;
    return std::shared_ptr<HostWindow>(window);
}

// Hands the window to the base directly, without `make_window`: the "build_window" failure does
// not apply, and no spec is stored, so `window_spec` gives a default one for this label.
std::shared_ptr<FakeWindow> FakeHost::add_window(std::string label) {
    auto window = std::make_shared<FakeWindow>(*this, label, kFakeAppPage);
    keep_window(label, kFakeAppPage, window);
    return window;
}

std::shared_ptr<FakeWindow> FakeHost::window(std::string_view label) {
    // The unchecked cast relies on `make_window` and `add_window` creating nothing but
    // `FakeWindow` objects; another kind of window in the base would break it.
    return std::static_pointer_cast<FakeWindow>(find_window(label));
}

WindowSpec FakeHost::window_spec(std::string_view label) const {
    const std::lock_guard lock(mutex_);
    const auto found = window_specs_.find(label);
    return found == window_specs_.end() ? WindowSpec{} : found->second;
}

Status FakeHost::emit(std::string_view label, std::string_view event, std::string_view payload_json) {
    // Recorded before the base decides on delivery, so an "emit" among the operations does not
    // prove that the page got the event; `events` shows that.
    record("emit " + std::string(event) + " " + std::string(payload_json));
    if (failing("emit")) return fake_failure("emit");
    return HostBase::emit(label, event, payload_json);
}

// Runs on the calling thread before returning, so a delivery needs no `run_posted` to take effect.
Status FakeHost::deliver_later(std::function<void()> deliver) {
    deliver();
    return {};
}

void FakeHost::delivered(FakeEvent event) {
    const std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
}

void FakeHost::set_app_page(std::string url) { set_window_page("ambrel", std::move(url)); }

void FakeHost::navigate(std::string_view label, std::string url) {
    record("navigate " + std::string(label) + " " + url);
    if (const auto target = window(label)) target->navigate(std::move(url));
}

Status FakeHost::open_url(std::string_view url) {
    record("open_url " + std::string(url));
    return failing("open_url") ? fake_failure("open_url") : Status{};
}

std::optional<Monitor> FakeHost::primary_monitor() {
    record("primary_monitor");
    // A forced failure and a test that set no monitor look the same to the caller; only `monitors`
    // can also answer with an empty list.
    if (failing("primary_monitor")) return std::nullopt;
    const std::lock_guard lock(mutex_);
    return primary_monitor_;
}

std::optional<std::vector<Monitor>> FakeHost::monitors() {
    record("monitors");
    if (failing("monitors")) return std::nullopt;
    const std::lock_guard lock(mutex_);
    return monitors_;
}

Result<std::shared_ptr<MenuItem>> FakeHost::create_menu_item(MenuItemSpec params) {
    record("create_menu_item " + params.id);
    if (failing("create_menu_item")) return Error{"fake: create_menu_item fails"};
    return std::shared_ptr<MenuItem>(std::make_shared<FakeMenuItem>(*this, std::move(params)));
}

Result<std::shared_ptr<Menu>> FakeHost::create_menu() {
    record("create_menu");
    if (failing("create_menu")) return Error{"fake: create_menu fails"};
    auto menu = std::make_shared<FakeMenu>(*this);
    const std::lock_guard lock(mutex_);
    last_menu_ = menu;
    return std::shared_ptr<Menu>(menu);
}

std::shared_ptr<FakeMenu> FakeHost::menu() const {
    const std::lock_guard lock(mutex_);
    return last_menu_;
}

Result<std::shared_ptr<TrayIcon>> FakeHost::make_tray(TrayIconSpec params) {
    record("build_tray " + params.id);
    if (failing("build_tray")) return fake_failure("build_tray").error();
    auto tray = std::make_shared<FakeTrayIcon>(*this, std::move(params));
    const std::lock_guard lock(mutex_);
    last_tray_ = tray;
    return std::shared_ptr<TrayIcon>(tray);
}

std::shared_ptr<FakeTrayIcon> FakeHost::last_tray() const {
    const std::lock_guard lock(mutex_);
    return last_tray_;
}

std::shared_ptr<FakeTrayIcon> FakeHost::tray(std::string_view id) {
    // As with windows, the cast is valid because `make_tray` creates only `FakeTrayIcon` objects.
    return std::static_pointer_cast<FakeTrayIcon>(find_tray(id));
}

std::optional<std::chrono::milliseconds> FakeHost::time_since_last_input() {
    const std::lock_guard lock(mutex_);
    return idle_;
}

Foreground FakeHost::foreground() {
    const std::lock_guard lock(mutex_);
    return foreground_;
}

std::optional<NotificationState> FakeHost::notification_state() {
    record("notification_state");
    const std::lock_guard lock(mutex_);
    return notification_state_;
}

std::optional<std::string> FakeHost::autostart_command() {
    if (failing("autostart_command")) return std::nullopt;
    const std::lock_guard lock(mutex_);
    return autostart_;
}

Status FakeHost::set_autostart_command(std::string_view command_line) {
    record("set_autostart " + std::string(command_line));
    // A forced failure leaves the stored command as it was, so a test can check that the old
    // setting is still there.
    if (failing("set_autostart")) return fake_failure("set_autostart");
    const std::lock_guard lock(mutex_);
    autostart_ = std::string(command_line);
    return {};
}

Status FakeHost::remove_autostart_command() {
    record("remove_autostart");
    if (failing("remove_autostart")) return fake_failure("remove_autostart");
    const std::lock_guard lock(mutex_);
    autostart_.reset();
    return {};
}

Status FakeHost::register_scheme_handler(std::string_view scheme) {
    record("register_url_scheme " + std::string(scheme));
    return failing("register_url_scheme") ? fake_failure("register_url_scheme") : Status{};
}

Result<std::vector<std::string>> FakeHost::current_links() {
    record("current_links");
    if (failing("current_links")) return Error{"fake: current_links fails"};
    // The qualified name is needed: an unqualified call would enter this override again without
    // end.
    return HostBase::current_links();
}

std::shared_ptr<Updater> FakeHost::updater() {
    const std::lock_guard lock(mutex_);
    return updater_;
}

// --- FakeHost: answers and driving --------------------------------------------------------------------------

void FakeHost::set_arguments(std::vector<std::string> arguments) {
    const std::lock_guard lock(mutex_);
    arguments_ = std::move(arguments);
}

void FakeHost::set_env(std::string name, std::optional<std::string> value) {
    const std::lock_guard lock(mutex_);
    if (value) {
        env_[std::move(name)] = std::move(*value);
    } else {
        env_.erase(name);
    }
}

void FakeHost::set_app_data_dir(std::optional<std::filesystem::path> dir) {
    const std::lock_guard lock(mutex_);
    app_data_dir_ = std::move(dir);
}

std::optional<std::string> FakeHost::file(const std::filesystem::path& path) const {
    const std::lock_guard lock(mutex_);
    const auto found = files_.find(path);
    return found == files_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

// Changes the store without recording or checking folders, as if the file had been there all
// along; no content removes it.
void FakeHost::set_file(const std::filesystem::path& path, std::optional<std::string> content) {
    const std::lock_guard lock(mutex_);
    if (content) {
        files_[path] = std::move(*content);
    } else {
        files_.erase(path);
    }
}

std::set<std::filesystem::path> FakeHost::dirs() const {
    const std::lock_guard lock(mutex_);
    return dirs_;
}

void FakeHost::set_primary_monitor(std::optional<Monitor> monitor) {
    const std::lock_guard lock(mutex_);
    primary_monitor_ = std::move(monitor);
}

void FakeHost::set_monitors(std::optional<std::vector<Monitor>> monitors) {
    const std::lock_guard lock(mutex_);
    monitors_ = std::move(monitors);
}

void FakeHost::set_idle(std::optional<std::chrono::milliseconds> idle) {
    const std::lock_guard lock(mutex_);
    idle_ = idle;
}

void FakeHost::set_foreground(Foreground foreground) {
    const std::lock_guard lock(mutex_);
    foreground_ = foreground;
}

void FakeHost::set_notification_state(std::optional<NotificationState> state) {
    const std::lock_guard lock(mutex_);
    notification_state_ = state;
}

void FakeHost::set_autostart(std::optional<std::string> command_line) {
    const std::lock_guard lock(mutex_);
    autostart_ = std::move(command_line);
}

void FakeHost::set_updater(std::shared_ptr<Updater> updater) {
    const std::lock_guard lock(mutex_);
    updater_ = std::move(updater);
}

void FakeHost::page_command(const PageCommand& command, CommandReply reply, std::string_view label) {
    EXPECT_TRUE(on_ui_thread()) << "a page command off the UI thread";
    PageCommand sent = command;
    // An address given by the test is kept, which lets it send a command as if from another page.
    // Without one, the window's current page is used, so an earlier `navigate` counts; an unknown
    // label falls back to the embedded page.
    if (sent.page_url.empty()) {
        const auto sender = window(label);
        sent.page_url = sender ? sender->page_url() : kFakeAppPage;
    }
    dispatch_command(label, std::move(sent), std::move(reply));
}

bool FakeHost::window_event(std::string_view label, WindowEvent::Kind kind) {
    EXPECT_TRUE(on_ui_thread()) << "a window event off the UI thread";
    WindowEvent event(kind);
    // The base's overload takes the event object itself, and a refusal is read from that same
    // object afterwards. For an unknown label no handler is called.
    if (const auto target = window(label)) window_event(*target, event);
    return event.close_refused();
}

void FakeHost::second_instance(std::vector<std::string> arguments, std::string working_dir) {
    EXPECT_TRUE(on_ui_thread()) << "a second launch off the UI thread";
    second_launch(std::move(arguments), std::move(working_dir));
}

void FakeHost::tray_event(const TrayIconEvent& event) {
    EXPECT_TRUE(on_ui_thread()) << "a tray event off the UI thread";
    const auto icon = last_tray();
    if (!icon) return;
    // Copied out of the icon's parameters, so no lock of the fake's is held while the handler runs
    // and it may call back into the host.
    const auto handler = icon->params().on_icon_event;
    if (handler) handler(event);
}

void FakeHost::quit_request() {
    EXPECT_TRUE(on_ui_thread()) << "a quit request off the UI thread";
    HostBase::quit_request();
}

void FakeHost::menu_event(std::string_view id) {
    EXPECT_TRUE(on_ui_thread()) << "a menu event off the UI thread";
    // Menu choices go through the last icon's handler and not through the menu, so without an icon
    // the call does nothing. The id is not checked against the menu's items.
    const auto icon = last_tray();
    if (!icon) return;
    const auto handler = icon->params().on_menu_event;
    if (handler) handler(MenuEvent{std::string(id)});
}

void FakeHost::open_links(std::vector<std::string> links) {
    EXPECT_TRUE(on_ui_thread()) << "links opened off the UI thread";
    links_opened(std::move(links));
}

}  // namespace ambrel::host
