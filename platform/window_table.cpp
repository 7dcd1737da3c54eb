// The window table: a map from handle to window record under one lock, and one inbox
// per thread that owns windows (or that waits for a reply). An inbox holds the messages
// sent to its thread's windows from other threads and the messages posted to them;
// handlers run outside every lock, so a handler may post, send, create and destroy.
#include "platform/window_table.h"

#include "platform/secure_wipe.h"
#include "platform/text.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {
namespace {

struct Inbox;

// A message sent from another thread, waiting for the window's thread to run it.
struct SentRequest {
    WindowHandle target = 0;
    uint32_t message = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
    bool is_copy_data = false;
    COPYDATASTRUCT copy_record{};
    std::vector<unsigned char> copy_bytes;
    // The sender's inbox; its mutex guards the three fields below.
    std::shared_ptr<Inbox> waiter;
    bool done = false;
    bool succeeded = false;
    intptr_t result = 0;

    // Copy-data bytes may carry secrets (a password in a request text): they do not
    // outlive the request in readable form.
    ~SentRequest() { secure_wipe(copy_bytes.data(), copy_bytes.size()); }

    intptr_t delivered_lparam() {
        return is_copy_data ? reinterpret_cast<intptr_t>(&copy_record) : lparam;
    }
};

struct PostedMessage {
    WindowHandle target = 0;
    uint32_t message = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
};

struct Inbox {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<SentRequest>> sent;
    std::deque<PostedMessage> posted;
    bool stopping = false; // asks a dispatch thread to end
};

struct Window {
    WindowHandle handle = 0;
    std::u16string class_name;
    std::u16string title;
    WindowMessageHandler handler;
    std::shared_ptr<Inbox> inbox;
    bool destroyed = false; // guarded by inbox->mutex
    std::thread dispatch;   // dispatch-thread windows only
    int show_state = 5;     // guarded by the table's mutex
};

struct WindowTable {
    std::mutex mutex;
    std::map<WindowHandle, std::shared_ptr<Window>> windows;
    WindowHandle next_handle = 0x10000;
    WindowHandle foreground = 0; // cleared when that window is destroyed
};

// Never destroyed: dispatch threads and thread-exit clean-up may use it until the end.
WindowTable& table() {
    static WindowTable* const instance = new WindowTable();
    return *instance;
}

void destroy_windows_of_inbox(const std::shared_ptr<Inbox>& inbox);

// The calling thread's inbox; its windows are destroyed when the thread ends.
struct ThreadInbox {
    std::shared_ptr<Inbox> inbox;
    ~ThreadInbox() {
        if (inbox)
            destroy_windows_of_inbox(inbox);
    }
};
thread_local ThreadInbox this_thread_inbox;

const std::shared_ptr<Inbox>& current_inbox() {
    if (!this_thread_inbox.inbox)
        this_thread_inbox.inbox = std::make_shared<Inbox>();
    return this_thread_inbox.inbox;
}

std::shared_ptr<Window> find_record(WindowHandle handle) {
    WindowTable& windows = table();
    std::lock_guard<std::mutex> hold(windows.mutex);
    const auto found = windows.windows.find(handle);
    return found == windows.windows.end() ? nullptr : found->second;
}

// Gives the sender its answer and wakes it (it may be serving or waiting).
void complete_request(SentRequest& request, bool succeeded, intptr_t result) {
    {
        std::lock_guard<std::mutex> hold(request.waiter->mutex);
        request.done = true;
        request.succeeded = succeeded;
        request.result = result;
    }
    request.waiter->wake.notify_all();
}

// Runs a message sent from another thread; a throwing handler fails the send, since
// the exception cannot reach the sender.
void serve_request(const std::shared_ptr<SentRequest>& request) {
    bool succeeded = false;
    intptr_t result = 0;
    if (const std::shared_ptr<Window> window = find_record(request->target)) {
        try {
            result =
                window->handler(request->message, request->wparam, request->delivered_lparam());
            succeeded = true;
        } catch (...) {
        }
    }
    complete_request(*request, succeeded, result);
}

// Serves every sent message waiting in the inbox, including those that arrive meanwhile.
void serve_incoming_requests(Inbox& inbox) {
    for (;;) {
        std::shared_ptr<SentRequest> request;
        {
            std::lock_guard<std::mutex> hold(inbox.mutex);
            if (inbox.sent.empty())
                return;
            request = std::move(inbox.sent.front());
            inbox.sent.pop_front();
        }
        serve_request(request);
    }
}

// Runs a posted message's handler; false when its window is gone (and for a thread's
// quit message, which has none).
bool deliver_posted(const PostedMessage& message) {
    if (message.target == 0)
        return false;
    const std::shared_ptr<Window> window = find_record(message.target);
    if (!window)
        return false;
    window->handler(message.message, message.wparam, message.lparam);
    return true;
}

// The dispatch thread of one window: serves sent messages first, then posted ones,
// until the window is destroyed. Exceptions of handlers stop at this thread.
void run_dispatch_thread(std::shared_ptr<Inbox> inbox) {
    this_thread_inbox.inbox = inbox;
    for (;;) {
        std::unique_lock<std::mutex> hold(inbox->mutex);
        inbox->wake.wait(hold, [&inbox] {
            return inbox->stopping || !inbox->sent.empty() || !inbox->posted.empty();
        });
        if (inbox->stopping)
            return;
        if (!inbox->sent.empty()) {
            std::shared_ptr<SentRequest> request = std::move(inbox->sent.front());
            inbox->sent.pop_front();
            hold.unlock();
            serve_request(request);
            continue;
        }
        const PostedMessage message = inbox->posted.front();
        inbox->posted.pop_front();
        hold.unlock();
        try {
            deliver_posted(message);
        } catch (...) {
        }
    }
}

// Marks the window destroyed and takes its queued messages out of the inbox; returns
// the sent ones, whose senders must be told.
std::vector<std::shared_ptr<SentRequest>> purge_window(Window& window) {
    std::vector<std::shared_ptr<SentRequest>> failed;
    Inbox& inbox = *window.inbox;
    std::lock_guard<std::mutex> hold(inbox.mutex);
    window.destroyed = true;
    if (window.dispatch.joinable())
        inbox.stopping = true;
    std::erase_if(inbox.posted, [&window](const PostedMessage& message) {
        return message.target == window.handle;
    });
    for (auto& request : inbox.sent) {
        if (request->target == window.handle)
            failed.push_back(request);
    }
    std::erase_if(inbox.sent, [&window](const std::shared_ptr<SentRequest>& request) {
        return request->target == window.handle;
    });
    return failed;
}

void stop_dispatch_thread(Window& window) {
    if (!window.dispatch.joinable())
        return;
    if (window.dispatch.get_id() == std::this_thread::get_id())
        window.dispatch.detach();
    else
        window.dispatch.join();
}

void destroy_windows_of_inbox(const std::shared_ptr<Inbox>& inbox) {
    std::vector<WindowHandle> owned;
    {
        WindowTable& windows = table();
        std::lock_guard<std::mutex> hold(windows.mutex);
        for (const auto& [handle, window] : windows.windows) {
            if (window->inbox == inbox)
                owned.push_back(handle);
        }
    }
    for (const WindowHandle handle : owned)
        destroy_window(handle);
}

// The request for a sent message, with its own copy of copy-data bytes; null for a
// copy-data record that counts bytes it does not point to.
std::shared_ptr<SentRequest> make_request(WindowHandle target, uint32_t message, uintptr_t wparam,
                                          intptr_t lparam) {
    auto request = std::make_shared<SentRequest>();
    request->target = target;
    request->message = message;
    request->wparam = wparam;
    request->lparam = lparam;
    if (message != WM_COPYDATA || lparam == 0)
        return request;
    const auto* record = reinterpret_cast<const COPYDATASTRUCT*>(lparam);
    if (record->cbData > 0 && record->lpData == nullptr)
        return nullptr;
    const auto* bytes = static_cast<const unsigned char*>(record->lpData);
    request->copy_bytes.assign(bytes, bytes + record->cbData);
    request->is_copy_data = true;
    request->copy_record.dwData = record->dwData;
    request->copy_record.cbData = record->cbData;
    request->copy_record.lpData = record->cbData > 0 ? request->copy_bytes.data() : nullptr;
    return request;
}

bool enqueue_request(Window& target, const std::shared_ptr<SentRequest>& request) {
    {
        std::lock_guard<std::mutex> hold(target.inbox->mutex);
        if (target.destroyed)
            return false;
        target.inbox->sent.push_back(request);
    }
    target.inbox->wake.notify_all();
    return true;
}

// Takes a request that timed out back out of the target's inbox, so that it is never
// handled; a request already taken by the window's thread is left to finish.
void withdraw_request(Window& target, const std::shared_ptr<SentRequest>& request) {
    std::lock_guard<std::mutex> hold(target.inbox->mutex);
    std::erase(target.inbox->sent, request);
}

// Waits for the answer until the time-out, serving the messages sent to the waiting
// thread's own windows meanwhile.
bool wait_for_reply(Window& target, const std::shared_ptr<SentRequest>& request,
                    uint32_t timeout_ms, intptr_t* result) {
    Inbox& mine = *request->waiter;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::unique_lock<std::mutex> hold(mine.mutex);
    while (!request->done) {
        if (timeout_ms != infinite_timeout && std::chrono::steady_clock::now() >= deadline)
            break;
        if (!mine.sent.empty()) {
            std::shared_ptr<SentRequest> incoming = std::move(mine.sent.front());
            mine.sent.pop_front();
            hold.unlock();
            serve_request(incoming);
            hold.lock();
            continue;
        }
        if (timeout_ms == infinite_timeout)
            mine.wake.wait(hold);
        else
            mine.wake.wait_until(hold, deadline);
    }
    if (request->done) {
        if (request->succeeded && result != nullptr)
            *result = request->result;
        return request->succeeded;
    }
    hold.unlock();
    withdraw_request(target, request);
    return false;
}

std::optional<PostedMessage> take_posted(Inbox& inbox, WindowHandle filter) {
    std::lock_guard<std::mutex> hold(inbox.mutex);
    const auto found = std::find_if(
        inbox.posted.begin(), inbox.posted.end(),
        [filter](const PostedMessage& message) { return filter == 0 || message.target == filter; });
    if (found == inbox.posted.end())
        return std::nullopt;
    const PostedMessage message = *found;
    inbox.posted.erase(found);
    return message;
}

size_t count_posted(Inbox& inbox, WindowHandle filter) {
    std::lock_guard<std::mutex> hold(inbox.mutex);
    return static_cast<size_t>(std::count_if(inbox.posted.begin(), inbox.posted.end(),
                                             [filter](const PostedMessage& message) {
                                                 return filter == 0 || message.target == filter;
                                             }));
}

// Serves the sent messages, then delivers the posted messages (of one window, or of
// all for filter 0) that were queued when the call began.
size_t pump_inbox(Inbox& inbox, WindowHandle filter) {
    const size_t waiting = count_posted(inbox, filter);
    size_t delivered = 0;
    serve_incoming_requests(inbox);
    for (size_t taken = 0; taken < waiting; ++taken) {
        const std::optional<PostedMessage> message = take_posted(inbox, filter);
        if (!message)
            break;
        if (deliver_posted(*message))
            ++delivered;
        serve_incoming_requests(inbox);
    }
    return delivered;
}

bool text_matches(const std::optional<std::u16string_view>& wanted, const std::u16string& text) {
    return !wanted || equal_ignoring_case(*wanted, text);
}

} // namespace

WindowHandle create_window(std::u16string_view class_name, std::u16string_view title,
                           WindowMessageHandler handler, WindowDelivery delivery) {
    if (!handler)
        return 0;
    auto window = std::make_shared<Window>();
    window->class_name = class_name;
    window->title = title;
    window->handler = std::move(handler);
    window->inbox =
        delivery == WindowDelivery::dispatch_thread ? std::make_shared<Inbox>() : current_inbox();
    if (delivery == WindowDelivery::dispatch_thread) {
        try {
            window->dispatch = std::thread(run_dispatch_thread, window->inbox);
        } catch (const std::system_error&) {
            return 0;
        }
    }
    WindowTable& windows = table();
    std::lock_guard<std::mutex> hold(windows.mutex);
    window->handle = windows.next_handle;
    windows.next_handle += 4;
    windows.windows.emplace(window->handle, window);
    return window->handle;
}

bool destroy_window(WindowHandle handle) {
    std::shared_ptr<Window> window;
    {
        WindowTable& windows = table();
        std::lock_guard<std::mutex> hold(windows.mutex);
        const auto found = windows.windows.find(handle);
        if (found == windows.windows.end())
            return false;
        window = std::move(found->second);
        windows.windows.erase(found);
        if (windows.foreground == handle)
            windows.foreground = 0;
    }
    for (const auto& request : purge_window(*window))
        complete_request(*request, false, 0);
    window->inbox->wake.notify_all();
    stop_dispatch_thread(*window);
    return true;
}

bool is_window(WindowHandle handle) {
    return find_record(handle) != nullptr;
}

WindowHandle find_window(std::optional<std::u16string_view> class_name,
                         std::optional<std::u16string_view> title) {
    WindowTable& windows = table();
    std::lock_guard<std::mutex> hold(windows.mutex);
    for (auto entry = windows.windows.rbegin(); entry != windows.windows.rend(); ++entry) {
        const Window& window = *entry->second;
        if (text_matches(class_name, window.class_name) && text_matches(title, window.title))
            return window.handle;
    }
    return 0;
}

bool set_foreground_window(WindowHandle handle) {
    WindowTable& windows = table();
    std::lock_guard<std::mutex> hold(windows.mutex);
    if (windows.windows.find(handle) == windows.windows.end())
        return false;
    windows.foreground = handle;
    return true;
}

WindowHandle foreground_window() {
    WindowTable& windows = table();
    std::lock_guard<std::mutex> hold(windows.mutex);
    return windows.foreground;
}

bool post_message(WindowHandle handle, uint32_t message, uintptr_t wparam, intptr_t lparam) {
    if (message == WM_COPYDATA)
        return false;
    const std::shared_ptr<Window> window = find_record(handle);
    if (!window)
        return false;
    {
        std::lock_guard<std::mutex> hold(window->inbox->mutex);
        if (window->destroyed)
            return false;
        window->inbox->posted.push_back(PostedMessage{handle, message, wparam, lparam});
    }
    window->inbox->wake.notify_all();
    return true;
}

bool send_message(WindowHandle handle, uint32_t message, uintptr_t wparam, intptr_t lparam,
                  uint32_t timeout_ms, intptr_t* result) {
    const std::shared_ptr<Window> window = find_record(handle);
    if (!window)
        return false;
    const std::shared_ptr<SentRequest> request = make_request(handle, message, wparam, lparam);
    if (!request)
        return false;
    const std::shared_ptr<Inbox>& mine = current_inbox();
    if (window->inbox == mine) {
        const intptr_t answer =
            window->handler(request->message, request->wparam, request->delivered_lparam());
        if (result != nullptr)
            *result = answer;
        return true;
    }
    request->waiter = mine;
    if (!enqueue_request(*window, request))
        return false;
    return wait_for_reply(*window, request, timeout_ms, result);
}

size_t pump_window_messages(WindowHandle handle) {
    const std::shared_ptr<Window> window = find_record(handle);
    if (!window || !this_thread_inbox.inbox || window->inbox != this_thread_inbox.inbox)
        return 0;
    return pump_inbox(*window->inbox, handle);
}

size_t pump_messages_of_this_thread() {
    if (!this_thread_inbox.inbox)
        return 0;
    return pump_inbox(*this_thread_inbox.inbox, 0);
}

void post_quit_message(int exit_code) {
    const std::shared_ptr<Inbox>& mine = current_inbox();
    {
        std::lock_guard<std::mutex> hold(mine->mutex);
        mine->posted.push_back(PostedMessage{0, WM_QUIT, static_cast<uintptr_t>(exit_code), 0});
    }
    mine->wake.notify_all();
}

std::optional<QueuedMessage> peek_message_of_this_thread() {
    if (!this_thread_inbox.inbox)
        return std::nullopt;
    Inbox& inbox = *this_thread_inbox.inbox;
    std::lock_guard<std::mutex> hold(inbox.mutex);
    if (inbox.posted.empty())
        return std::nullopt;
    const PostedMessage& first = inbox.posted.front();
    return QueuedMessage{first.target, first.message, first.wparam, first.lparam};
}

bool dispatch_next_message_of_this_thread() {
    if (!this_thread_inbox.inbox)
        return false;
    Inbox& inbox = *this_thread_inbox.inbox;
    serve_incoming_requests(inbox);
    const std::optional<PostedMessage> message = take_posted(inbox, 0);
    if (!message)
        return false;
    deliver_posted(*message);
    return true;
}

bool show_window(WindowHandle handle, int show_state) {
    WindowTable& windows = table();
    std::lock_guard<std::mutex> hold(windows.mutex);
    const auto found = windows.windows.find(handle);
    if (found == windows.windows.end())
        return false;
    found->second->show_state = show_state;
    return true;
}

std::optional<int> window_show_state(WindowHandle handle) {
    WindowTable& windows = table();
    std::lock_guard<std::mutex> hold(windows.mutex);
    const auto found = windows.windows.find(handle);
    if (found == windows.windows.end())
        return std::nullopt;
    return found->second->show_state;
}

} // namespace platform
