// The crash filter: its signal and terminate handlers, the texts and paths prepared for
// them, and the process-wide flag that lets the filter run once.
#include "foundation/mini_dumper.h"

#include "foundation/app_folders.h"
#include "foundation/runtime_message.h"
#include "platform/file_system.h"
#include "platform/message_box.h"

#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

const int CMiniDumper::crash_signals[CMiniDumper::signal_count] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                                                                   SIGABRT};

namespace {

constexpr unsigned MB_SYSTEMMODAL = 0x1000;
constexpr size_t alternate_stack_size = 256 * 1024;

// What the filter reads while it runs: two slots, so that a preparation fills the one
// the filter is not reading and then switches `current_slot` over.
struct PreparedCrashState {
    static constexpr size_t path_room = 4096;
    static constexpr size_t text_room = 1024;
    char dump_folder[path_room];
    char dump_file[path_room];
    char16_t caption[text_room];
    size_t caption_length;
    char16_t text[text_room];
    size_t text_length;
    bool has_folder;
};

PreparedCrashState prepared_slots[2];
std::atomic<int> current_slot{-1};

// The buffers of the dump the filter writes; only the filter's one run uses them.
DumpScratch crash_scratch;

std::atomic<bool> filter_has_run{false};
// The thread that crashed first; the others wait for it to end the process.
std::atomic<long> crashing_thread{0};
std::atomic<const CMiniDumper*> active_dumper{nullptr};

// Sources of the prepared slot, to see whether anything changed.
struct PreparationSources {
    std::mutex lock;
    std::u16string folder;
    std::u16string caption;
    std::u16string text;
};

PreparationSources& preparation_sources() {
    static PreparationSources* const sources = new PreparationSources();
    return *sources;
}

void copy_text(std::u16string_view text, char16_t* target, size_t& length) {
    length = std::min(text.size(), PreparedCrashState::text_room - 1);
    std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length), target);
    target[length] = 0;
}

// Fills a slot from the dump folder and the texts; the folder is left empty (no dump
// possible) when it is empty or its native path does not fit.
void fill_slot(PreparedCrashState& slot, const std::u16string& folder,
               const std::u16string& caption, const std::u16string& text) {
    slot.has_folder = false;
    slot.dump_folder[0] = 0;
    slot.dump_file[0] = 0;
    std::string native = folder.empty() ? std::string() : platform::resolve_path(folder);
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    static constexpr char file_name[] = "/WinDump.dmp";
    if (!native.empty() && native.size() + sizeof file_name <= PreparedCrashState::path_room) {
        std::memcpy(slot.dump_folder, native.c_str(), native.size() + 1);
        std::memcpy(slot.dump_file, native.data(), native.size());
        std::memcpy(slot.dump_file + native.size(), file_name, sizeof file_name);
        slot.has_folder = true;
    }
    copy_text(caption, slot.caption, slot.caption_length);
    copy_text(text, slot.text, slot.text_length);
}

const PreparedCrashState* prepared_state() {
    const int slot = current_slot.load(std::memory_order_acquire);
    return slot < 0 ? nullptr : &prepared_slots[slot];
}

long current_thread_id() {
    return syscall(SYS_gettid);
}

// Holds a thread that crashed while another thread's crash is being handled; that
// thread ends the process.
[[noreturn]] void wait_for_the_end() {
    for (;;)
        pause();
}

// True when this thread is the first to crash (or crashes again); a later crash of
// another thread waits here for the first one to end the process.
void claim_crash_for_this_thread() {
    const long self = current_thread_id();
    long first = 0;
    if (!crashing_thread.compare_exchange_strong(first, self) && first != self)
        wait_for_the_end();
}

// Ends the process by the signal's default action (with _exit as the last resort).
[[noreturn]] void end_process_by_signal(int signal_number) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal_number);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    raise(signal_number);
    _exit(128 + signal_number);
}

void crash_signal_handler(int signal_number, siginfo_t* info, void* context);
void crash_terminate_handler();

// Runs the handler that was in force before ours, unless that was ours too (a second
// dumper installed over the first).
void pass_to_previous_handler(int signal_number, siginfo_t* info, void* context) {
    const CMiniDumper* dumper = active_dumper.load();
    const struct sigaction* previous =
        dumper != nullptr ? dumper->previous_action(signal_number) : nullptr;
    if (previous == nullptr)
        return;
    if ((previous->sa_flags & SA_SIGINFO) != 0) {
        if (previous->sa_sigaction != nullptr && previous->sa_sigaction != &crash_signal_handler)
            previous->sa_sigaction(signal_number, info, context);
        return;
    }
    if (previous->sa_handler != SIG_DFL && previous->sa_handler != SIG_IGN)
        previous->sa_handler(signal_number);
}

void crash_signal_handler(int signal_number, siginfo_t* info, void* context) {
    claim_crash_for_this_thread();
    CrashExceptionPointers pointers;
    pointers.cause = crash_cause_signal;
    pointers.signal_number = signal_number;
    pointers.info = info;
    pointers.context = context;
    CrashExceptionFilter(&pointers);
    pass_to_previous_handler(signal_number, info, context);
    end_process_by_signal(signal_number);
}

void crash_terminate_handler() {
    claim_crash_for_this_thread();
    CrashExceptionPointers pointers;
    pointers.cause = crash_cause_terminate;
    CrashExceptionFilter(&pointers);
    const CMiniDumper* dumper = active_dumper.load();
    const std::terminate_handler previous =
        dumper != nullptr ? dumper->previous_terminate() : nullptr;
    // The standard library's handler names the exception, then aborts.
    if (previous != nullptr && previous != &crash_terminate_handler)
        previous();
    std::abort();
}

bool is_our_action(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) != 0 && action.sa_sigaction == &crash_signal_handler;
}

} // namespace

std::u16string& CrashMessageCaption() {
    static std::u16string caption = u"Halvet";
    return caption;
}

std::u16string& CrashMessageText() {
    static std::u16string text = u"Something bad happened in your application.\nPlease send the "
                                 u"diagnostic file to your software vendor.";
    return text;
}

int CrashExceptionFilter(const CrashExceptionPointers* pointers) {
    // Marked first, so that a crash inside the filter (or in the message sink) and a
    // crash of a second thread write nothing more.
    if (filter_has_run.exchange(true))
        return 1;
    const PreparedCrashState* state = prepared_state();
    if (state == nullptr || !state->has_folder)
        return 0;
    create_dump_folder(state->dump_folder);
    if (!write_dump_file(state->dump_file, true, false, pointers, crash_scratch))
        return 0;
    platform::show_message_box(std::u16string_view(state->caption, state->caption_length),
                               std::u16string_view(state->text, state->text_length),
                               MB_ICONERROR | MB_SYSTEMMODAL);
    return 1;
}

void PrepareCrashFilter() {
    try {
        PreparationSources& sources = preparation_sources();
        std::lock_guard hold(sources.lock);
        const std::u16string& folder = DefaultDumpFolder();
        const std::u16string& caption = CrashMessageCaption();
        const std::u16string& text = CrashMessageText();
        const int current = current_slot.load();
        if (current >= 0 && sources.folder == folder && sources.caption == caption &&
            sources.text == text)
            return;
        const int next = current == 0 ? 1 : 0;
        fill_slot(prepared_slots[next], folder, caption, text);
        restrict_dump_folder(prepared_slots[next].dump_folder);
        current_slot.store(next, std::memory_order_release);
        sources.folder = folder;
        sources.caption = caption;
        sources.text = text;
    } catch (...) {
        // Out of memory: the filter keeps what it had.
    }
}

CMiniDumper::~CMiniDumper() {
    Restore();
}

void CMiniDumper::Install() {
    if (installed_)
        return;
    prepare_dump_writer();
    PrepareCrashFilter();
    install_alternate_stack();
    active_dumper.store(this);
    struct sigaction ours {};
    ours.sa_sigaction = &crash_signal_handler;
    sigemptyset(&ours.sa_mask);
    // SA_NODEFER lets a fault inside the handler reach the filter again, which then
    // answers at once instead of the system killing the process mid-report.
    ours.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
    for (int i = 0; i < signal_count; ++i)
        sigaction(crash_signals[i], &ours, &previous_actions_[i]);
    previous_terminate_ = std::set_terminate(&crash_terminate_handler);
    installed_ = true;
}

void CMiniDumper::Restore() {
    if (!installed_)
        return;
    for (int i = 0; i < signal_count; ++i) {
        struct sigaction current {};
        if (sigaction(crash_signals[i], nullptr, &current) == 0 && is_our_action(current))
            sigaction(crash_signals[i], &previous_actions_[i], nullptr);
    }
    if (std::get_terminate() == &crash_terminate_handler)
        std::set_terminate(previous_terminate_);
    restore_alternate_stack();
    const CMiniDumper* self = this;
    active_dumper.compare_exchange_strong(self, nullptr);
    installed_ = false;
}

bool CMiniDumper::IsInstalled() const {
    struct sigaction current {};
    return installed_ && sigaction(SIGSEGV, nullptr, &current) == 0 && is_our_action(current);
}

const struct sigaction* CMiniDumper::previous_action(int signal_number) const {
    if (!installed_)
        return nullptr;
    for (int i = 0; i < signal_count; ++i) {
        if (crash_signals[i] == signal_number)
            return &previous_actions_[i];
    }
    return nullptr;
}

// A thread that already has an alternate stack (a sanitizer sets one up) keeps it.
void CMiniDumper::install_alternate_stack() {
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0)
        return;
    void* memory = mmap(nullptr, alternate_stack_size, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t ours{};
    ours.ss_sp = memory;
    ours.ss_size = alternate_stack_size;
    if (sigaltstack(&ours, nullptr) != 0) {
        munmap(memory, alternate_stack_size);
        return;
    }
    alternate_stack_ = memory;
}

// Takes our stack away only from the thread that still uses it and is not running on
// it; elsewhere the memory stays, since a thread may still point at it.
void CMiniDumper::restore_alternate_stack() {
    if (alternate_stack_ == nullptr)
        return;
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || current.ss_sp != alternate_stack_ ||
        (current.ss_flags & SS_ONSTACK) != 0)
        return;
    stack_t disabled{};
    disabled.ss_flags = SS_DISABLE;
    if (sigaltstack(&disabled, nullptr) == 0) {
        munmap(alternate_stack_, alternate_stack_size);
        alternate_stack_ = nullptr;
    }
}
