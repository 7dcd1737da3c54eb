// Throughput of the tag-change fan-out: one tag written (VXWriteIntEx) and its change
// taken (VXGetMessage) by 1, 8 and 64 subscribing tasks, with plain change messages
// (1024, merged while waiting) and value-carrying ones (1434, each with its own copy of
// the value); and 10,000 tags with one subscriber each, all written once and then
// drained with VXGetMessageBlock. The baseline in the same run writes the same values
// through the same write road into tags nobody subscribes to and, under the same hold of
// RuntimeLock, fans them out with plain containers: a vector of subscribers per tag, a
// deque per task and a hash set per task for merging.
//
// The run ends with the ratios (target: within 3 times the baseline).
#include "bench/bench_product.h"
#include "bench/ratio_reporter.h"

#include "exports/db.h"
#include "exports/vx.h"
#include "foundation/startup.h"
#include "foundation/trace.h"
#include "foundation/voxtane_app.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/sync.h"
#include "platform/text.h"
#include "tags/task_msg_list.h"

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench_product::text;

// Tag numbers fall into four ranges: T0..T5 for the fan-out cases, T6..T11 for their baseline,
// T100..T10099 for the many tags and T10100..T20099 for the many-tag baseline.
constexpr int many_tags = 10000;
constexpr int first_many_tag = 100;
// The baseline writes the same values through the same write road into tags that no task
// subscribes to: T6..T11 for the fan-out cases, T10100.. for the many tags.
constexpr int first_baseline_tag = first_many_tag + many_tags;
// Comes to 20,100, so the highest tag used, 20,099, is the last one in the list and a valid index
// into the baseline's cells.
constexpr int tag_count = first_baseline_tag + many_tags;
constexpr int writes_per_iteration = 1000;
constexpr int block_size = 64;

// Tag n is named by the same %05d pattern that reference() looks up, so the two formats must
// change together. The first line starts with 0 and every later one with #1.
std::u16string application_list() {
    std::string list = "Application tags\r\n";
    char line[256];
    for (int tag = 0; tag < tag_count; ++tag) {
        std::snprintf(line, sizeof line, "%s|T%05d|0|1|-|Tag\r\n", tag == 0 ? "0" : "#1", tag);
        list += line;
    }
    return text(list);
}

bool make_product() {
    return bench_product::start(application_list()) && DBOpen() == 1;
}

// Looks a tag up by its number through its name, for example 104 as T00104. It needs the database
// open, so make_product() has to succeed first.
CVar reference(int tag) {
    char name[32];
    std::snprintf(name, sizeof name, "T%05d", tag);
    CVar var{};
    DBGetVarExt(&var, text(name).c_str(), nullptr);
    return var;
}

// The subscribers' payloads of 1434 templates (one per task; the source key is the tag).
CValuePayload payloads[64];

// The tag of a fan-out case: T0..T2 for 1024 to 1, 8, 64 tasks, T3..T5 for 1434.
int fan_out_tag(int id, int tasks) {
    // Maps 1, 8 and 64 tasks to 0, 1 and 2. With id 1434 and 8 tasks the result is 3 + 1, tag T4.
    const int width = tasks == 1 ? 0 : tasks == 8 ? 1 : 2;
    return (id == message_value_changed ? 3 : 0) + width;
}

// Subscribes through the real event calls, while subscribe_baseline() mirrors the same pattern in
// plain containers. The two must stay in step, or the ratios compare different amounts of work.
void subscribe_all() {
    // The code below addresses tasks 0 to 63, so the number of tasks started here has to cover the
    // widest case.
    for (int task = 0; task < 64; ++task)
        VXTaskInit(u"Reader", 0, 1);
    for (int id : {message_tag_changed, message_value_changed}) {
        for (int tasks : {1, 8, 64}) {
            const CVar var = reference(fan_out_tag(id, tasks));
            for (int task = 0; task < tasks; ++task) {
                payloads[task].source_key = static_cast<uint32_t>(fan_out_tag(id, tasks));
                CVoxMessage message;
                // Only the value-carrying id gets a payload template. The templates have static
                // storage, so their addresses stay valid for the whole run.
                VXMakeMessage(&message, task, id, 1,
                              id == message_value_changed ? &payloads[task] : nullptr, 0, nullptr);
                VXPrepareEvent(1, &var, &message, 0);
            }
        }
    }
    // All 10,000 subscriptions go to task 0. The tag number serves as the message parameter, which
    // tells the tags' messages apart; 9,999 still fits in an unsigned short.
    for (int tag = 0; tag < many_tags; ++tag) {
        const CVar var = reference(first_many_tag + tag);
        CVoxMessage message;
        VXMakeMessage(&message, 0, message_tag_changed, static_cast<unsigned short>(tag), nullptr,
                      0, nullptr);
        VXPrepareEvent(1, &var, &message, 0);
    }
}

// Takes at most one message. A payload in a 1434 message belongs to the receiver and is freed
// here. The id is looked at only after a successful take, because the message is uninitialised
// until then.
void take_one(int task) {
    CVoxMessage message;
    if (VXGetMessage(&message, task) && message.id == message_value_changed)
        std::free(message.data);
}

// The tag lookup and the time stamp sit outside the timed loop, so only writes and takes are
// measured.
void fan_out(benchmark::State& state, int id, int tasks) {
    const CVar var = reference(fan_out_tag(id, tasks));
    const FILETIME now = platform::system_time_as_filetime();
    int value = 0;
    for (auto _ : state) {
        for (int i = 0; i < writes_per_iteration; ++i) {
            // The value rises with each write, so no write repeats the one before. A repeated run
            // starts again at 1, which still differs from the 10,000 that the run before ended on
            // (10 iterations of 1,000 writes).
            VXWriteIntEx(&var, ++value, 192, &now, -1);
            // Taking right after each write keeps a waiting 1024 message from merging with the
            // next one. With 64 tasks, one iteration makes 1,000 writes and 64,000 takes.
            for (int task = 0; task < tasks; ++task)
                take_one(task);
        }
    }
}

void many_tags_drained(benchmark::State& state) {
    std::vector<CVar> vars;
    for (int tag = 0; tag < many_tags; ++tag)
        vars.push_back(reference(first_many_tag + tag));
    const FILETIME now = platform::system_time_as_filetime();
    int value = 0;
    CVoxMessage block[block_size];
    for (auto _ : state) {
        // One new value per pass is enough, because each tag last held the value of the pass
        // before.
        ++value;
        for (const CVar& var : vars)
            VXWriteIntEx(&var, value, 192, &now, -1);
        // Reads until a block comes back empty, so the next pass starts with nothing waiting. The
        // messages subscribed for these tags carry no payload, so there is nothing to free.
        while (VXGetMessageBlock(block, block_size, 0) > 0)
            benchmark::DoNotOptimize(block);
    }
}

// The baseline: the same work with plain containers under the same lock.
struct CBaselineCell {
    // The cell's index is the number of the tag it mirrors, but var refers to the baseline's own
    // tag: cell 4 writes T10 and cell 100 writes T10100.
    CVar var{};
    // Message templates, copied for each write; the destination in each picks the task's queue.
    std::vector<CVoxMessage> subscribers;
};

// A merge key is in waiting exactly as long as its message is in queue. Value-carrying messages
// are queued without a key.
struct CBaselineTask {
    std::deque<CVoxMessage> queue;
    std::unordered_set<uint64_t> waiting; // (id, parameter, data) of merged messages
};

// Both vectors get their full size at construction and are not resized afterwards, so a reference
// to a cell or task stays valid.
struct CBaseline {
    std::vector<CBaselineCell> cells = std::vector<CBaselineCell>(tag_count);
    std::vector<CBaselineTask> tasks = std::vector<CBaselineTask>(64);
};

CBaseline& baseline() {
    static CBaseline state;
    return state;
}

// Puts the parameter above bit 32 and the id below it. It is called only for messages that merge,
// whose data is null here, so different pairs give different keys: parameter 7 with id 1024 gives
// 7 * 2^32 + 1024.
uint64_t merge_key(const CVoxMessage& message) {
    return (static_cast<uint64_t>(message.parameter) << 32) ^ static_cast<uint32_t>(message.id) ^
           reinterpret_cast<uintptr_t>(message.data);
}

void baseline_write(CBaselineCell& cell, int value, const FILETIME& now) {
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    VXWriteIntEx(&cell.var, value, 192, &now, -1);
    for (const CVoxMessage& subscriber : cell.subscribers) {
        CBaselineTask& task = baseline().tasks[static_cast<size_t>(subscriber.destination)];
        CVoxMessage message = subscriber;
        if (message.id == message_value_changed) {
            // Uses calloc because baseline_take() releases the copy with free, and so that fields
            // not set below are zero.
            auto* copy = static_cast<CValuePayload*>(std::calloc(1, sizeof(CValuePayload)));
            copy->source_key = static_cast<const CValuePayload*>(subscriber.data)->source_key;
            copy->value.type = 1;
            copy->value.payload.integer = value;
            copy->value.quality = 192;
            message.data = copy;
            // No merge check here: two writes before a take leave two messages, each with its own
            // value.
            task.queue.push_back(message);
        } else if (task.waiting.insert(merge_key(message)).second) {
            // Reached only when the key was not yet waiting. A second write before the take finds
            // the key present and adds nothing.
            task.queue.push_back(message);
        }
    }
}

// Moves up to maximum messages out in arrival order and returns how many, 0 for an empty queue.
// Payloads are freed before it returns, so callers must not follow data in a value-carrying
// message.
int baseline_take(int task_number, CVoxMessage* out, int maximum) {
    CSingleLock hold(GetVoxtaneApp().RuntimeLock);
    CBaselineTask& task = baseline().tasks[static_cast<size_t>(task_number)];
    int taken = 0;
    for (; taken < maximum && !task.queue.empty(); ++taken) {
        out[taken] = task.queue.front();
        task.queue.pop_front();
        // For a merged message the key has to go together with the queue entry. If it stayed
        // behind, later changes with that key would be dropped as already waiting.
        if (out[taken].id == message_value_changed)
            std::free(out[taken].data);
        else
            task.waiting.erase(merge_key(out[taken]));
    }
    return taken;
}

void subscribe_baseline() {
    CBaseline& state = baseline();
    for (int tag = 0; tag < 6; ++tag)
        state.cells[static_cast<size_t>(tag)].var = reference(tag + 6);
    for (int tag = 0; tag < many_tags; ++tag)
        state.cells[static_cast<size_t>(first_many_tag + tag)].var =
            reference(first_baseline_tag + tag);
    // Same ids, widths and cells as in subscribe_all(): cell 4, for instance, gets eight
    // subscribers, tasks 0 to 7, with id 1434.
    for (int id : {message_tag_changed, message_value_changed})
        for (int tasks : {1, 8, 64})
            for (int task = 0; task < tasks; ++task) {
                CVoxMessage message{};
                message.destination = static_cast<int16_t>(task);
                message.id = id;
                message.parameter = 1;
                // Points at the shared template; baseline_write() reads the source key through it
                // and never frees it.
                message.data = id == message_value_changed ? &payloads[task] : nullptr;
                state.cells[static_cast<size_t>(fan_out_tag(id, tasks))].subscribers.push_back(
                    message);
            }
    for (int tag = 0; tag < many_tags; ++tag) {
        // Zero initialisation leaves destination at 0, so task 0 receives all of these, as on the
        // measured side.
        CVoxMessage message{};
        message.id = message_tag_changed;
        message.parameter = static_cast<uint16_t>(tag);
        state.cells[static_cast<size_t>(first_many_tag + tag)].subscribers.push_back(message);
    }
}

void fan_out_baseline(benchmark::State& state, int id, int tasks) {
    CBaselineCell& cell = baseline().cells[static_cast<size_t>(fan_out_tag(id, tasks))];
    const FILETIME now = platform::system_time_as_filetime();
    int value = 0;
    CVoxMessage message;
    for (auto _ : state) {
        for (int i = 0; i < writes_per_iteration; ++i) {
            baseline_write(cell, ++value, now);
            // One take per task after each write, matching take_one() on the other side.
            for (int task = 0; task < tasks; ++task)
                baseline_take(task, &message, 1);
        }
    }
}

void many_tags_baseline(benchmark::State& state) {
    const FILETIME now = platform::system_time_as_filetime();
    int value = 0;
    CVoxMessage block[block_size];
    for (auto _ : state) {
        ++value;
        for (int tag = 0; tag < many_tags; ++tag)
            baseline_write(baseline().cells[static_cast<size_t>(first_many_tag + tag)], value, now);
        // The 10,000 messages come out as 156 full blocks of 64 and one of 16; one more call
        // returns 0 and ends the loop.
        while (baseline_take(0, block, block_size) > 0)
            benchmark::DoNotOptimize(block);
    }
}

// Used both to register and to look up a result, so the names agree, for example "fan-out 1434 to
// 8".
std::string fan_out_name(const char* base, int id, int tasks) {
    return std::string(base) + " " + std::to_string(id) + " to " + std::to_string(tasks);
}

// Google Benchmark appends these suffixes for a fixed iteration count and for real time. They must
// follow the settings in add(), or the reporter is asked for a name that never ran.
std::string registered(const std::string& name) {
    return name + "/iterations:10/real_time";
}

template <class Body> void add(const std::string& name, Body body) {
    benchmark::RegisterBenchmark(name.c_str(), body)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10)
        ->UseRealTime();
}

} // namespace

int main(int argc, char** argv) {
    std::vector<char*> arguments = with_interleaved_repetitions(argc, argv);
    // Leaves out the vector's last element, in the way argc does not count the null that closes
    // argv.
    int count = static_cast<int>(arguments.size()) - 1;
    benchmark::Initialize(&count, arguments.data());
    if (!make_product()) {
        std::fprintf(stderr, "cannot write the sample product or open its database\n");
        return 1;
    }
    // Both calls look up tags by name, so they come after make_product() and before any benchmark
    // runs.
    subscribe_all();
    subscribe_baseline();
    for (int id : {message_tag_changed, message_value_changed}) {
        for (int tasks : {1, 8, 64}) {
            // The lambdas capture by value because they run later, when these loop variables are
            // gone.
            add(fan_out_name("fan-out", id, tasks),
                [id, tasks](benchmark::State& state) { fan_out(state, id, tasks); });
            add(fan_out_name("baseline", id, tasks),
                [id, tasks](benchmark::State& state) { fan_out_baseline(state, id, tasks); });
        }
    }
    add("10000 tags drained", many_tags_drained);
    add("baseline 10000 tags drained", many_tags_baseline);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (int id : {message_tag_changed, message_value_changed})
        for (int tasks : {1, 8, 64})
            print_ratio(reporter, (fan_out_name("fan-out", id, tasks) + " / baseline").c_str(),
                        registered(fan_out_name("fan-out", id, tasks)),
                        registered(fan_out_name("baseline", id, tasks)));
    print_ratio(reporter, "10000 tags drained / baseline", registered("10000 tags drained"),
                registered("baseline 10000 tags drained"));
    bench_product::stop();
    return 0;
}
