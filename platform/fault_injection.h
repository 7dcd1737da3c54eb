// Failures of the file layer's system calls on demand, for tests: the Nth open, read,
// write, fsync or rename (counted per kind, and only over the calls whose file name
// holds a given text when one is given) fails with a chosen error number, as if the
// system had refused it, or waits until the test lets it go. While no fault or pause is
// set, each check costs one relaxed atomic load.
//
//   platform::scoped_file_fault fault(platform::file_operation::rename, 1, "app.ini");
//   EXPECT_EQ(cache.WriteProfileString(u"S", u"K", u"2", path.c_str()), 0);
#pragma once

#include <atomic>
#include <cerrno>
#include <string>
#include <string_view>

namespace platform {

enum class file_operation { open, read, write, fsync, rename };

namespace fault_injection_detail {
// How many faults are set; the fast check reads only this.
extern std::atomic<int> set_faults;
bool take_fault(file_operation operation, std::string_view name, std::string_view other_name);
bool take_fault(file_operation operation, std::u16string_view name);
} // namespace fault_injection_detail

// Whether this call of `operation` on the file `name` (for a rename: either of its two
// names) is to fail. When it is, errno holds the error to report and the caller acts
// as if the system call had returned -1.
inline bool injected_file_fault(file_operation operation, std::string_view name,
                                std::string_view other_name = {}) {
    if (fault_injection_detail::set_faults.load(std::memory_order_relaxed) == 0)
        return false;
    return fault_injection_detail::take_fault(operation, name, other_name);
}

// The same for a file known by its runtime path text (an open CFile's path).
inline bool injected_file_fault(file_operation operation, std::u16string_view name) {
    if (fault_injection_detail::set_faults.load(std::memory_order_relaxed) == 0)
        return false;
    return fault_injection_detail::take_fault(operation, name);
}

// One fault for the life of the object: the `nth` call (counting from 1) of the kind
// `operation` whose file name holds `name_part` (every call of the kind when it is
// empty) fails with `error`; the calls before and after it go through. Faults of
// several objects count independently. Usable from any thread.
class scoped_file_fault {
public:
    scoped_file_fault(file_operation operation, int nth, std::string_view name_part = {},
                      int error = EIO);
    ~scoped_file_fault();
    scoped_file_fault(const scoped_file_fault&) = delete;
    scoped_file_fault& operator=(const scoped_file_fault&) = delete;

    // The calls of its kind and name counted so far, the failed one included.
    int counted_calls() const;
    // Whether the fault has failed its call.
    bool fired() const { return counted_calls() >= nth_; }

private:
    int id_;
    int nth_;
};

// Holds a call for the life of the object: the `nth` call (counting from 1) of the kind
// `operation` whose file name holds `name_part` waits, before it reaches the system,
// until Release() (or the end of the object) lets it go; the calls before and after it
// go through. A test waits with WaitUntilHeld() until a thread is held there, so it can
// act while a reader stands inside a file read. Usable from any thread.
class scoped_file_pause {
public:
    scoped_file_pause(file_operation operation, int nth, std::string_view name_part = {});
    ~scoped_file_pause();
    scoped_file_pause(const scoped_file_pause&) = delete;
    scoped_file_pause& operator=(const scoped_file_pause&) = delete;

    // Returns once the held call has arrived (it stays held).
    void WaitUntilHeld();
    // Lets the held call, and any later arrival at the same count, go on.
    void Release();

private:
    int id_;
};

} // namespace platform
