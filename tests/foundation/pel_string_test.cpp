// Tests of CPelString<N>: where the text lives (inline or on the heap) and how the heap
// buffer grows for every size the runtime uses, the editing operations at their limits,
// running out of memory (ASan checks that nothing is written past a buffer) and strings
// that take their own text as the argument.
#include "foundation/pel_string.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace {

// "abcdefghijklmnopqrstuvwxyzabc..." of `length` characters.
std::u16string letters(size_t length) {
    std::u16string text;
    // The letters repeat after 26, so letters(28) ends in "ab". A shorter result is a prefix of a
    // longer one, and the out-of-memory tests rely on that: a text of 300 letters cut to 63
    // characters must equal letters(63).
    for (size_t i = 0; i < length; ++i)
        text.push_back(static_cast<char16_t>(u'a' + i % 26));
    return text;
}

// Reads up to the terminating NUL and does not ask GetLength(). A comparison through it therefore
// also fails when an edit leaves the terminator in the wrong place, and ASan sees a read past the
// buffer if there is none.
template <int N> std::u16string text_of(const CPelString<N>& string) {
    return std::u16string(string.GetString());
}

// While alive, every heap buffer request goes through a test allocator that counts the
// requests and grants only the first `granted` of them (-1: all).
class TestAllocator {
public:
    explicit TestAllocator(int granted) {
        // The counters are static and outlive each instance, so they are set again here, before
        // the function is installed. Two instances alive at once would share them, and the later
        // one would wipe the counts of the earlier.
        granted_ = granted;
        requests_ = 0;
        last_request_ = 0;
        previous_ = pel_string_support::set_buffer_allocator(&allocate);
    }
    // Puts back the allocator that was active before, so the effect ends with the scope even when
    // an ASSERT leaves the test early. Nested instances have to end in reverse order for this to
    // work.
    ~TestAllocator() { pel_string_support::set_buffer_allocator(previous_); }
    // A copy would restore the previous allocator a second time, when it is itself destroyed.
    TestAllocator(const TestAllocator&) = delete;
    TestAllocator& operator=(const TestAllocator&) = delete;

    int requests() const { return requests_; }
    size_t last_request() const { return last_request_; }

private:
    static char16_t* allocate(size_t count) {
        // Counted before the decision, so a refused request shows up in requests() and
        // last_request() too. The tests with no memory depend on this to tell a refused request
        // from one that was not made.
        ++requests_;
        last_request_ = count;
        if (granted_ == 0)
            return nullptr;
        // -1 is neither 0 nor positive, so it stays as it is and grants without limit. A positive
        // budget runs down to 0 and then refuses until a new instance sets it.
        if (granted_ > 0)
            --granted_;
        return pel_string_support::allocate_from_global_heap(count);
    }

    // Static because the allocator is installed as a plain function pointer, which has no object
    // to keep its state in.
    static inline int granted_ = 0;
    static inline int requests_ = 0;
    static inline size_t last_request_ = 0;
    pel_string_support::BufferAllocator previous_;
};

// ---------------------------------------------------------------------------------------
// Growth rules, for every inline size the runtime uses.

template <class Size> class PelStringSizes : public testing::Test {
protected:
    static constexpr int N = Size::value;
    using String = CPelString<N>;
};

using RuntimeSizes =
    testing::Types<std::integral_constant<int, 1>, std::integral_constant<int, 8>,
                   std::integral_constant<int, 64>, std::integral_constant<int, 128>,
                   std::integral_constant<int, 255>, std::integral_constant<int, 260>,
                   std::integral_constant<int, 1024>, std::integral_constant<int, 1025>>;
// Every TYPED_TEST below is compiled and run once per size. A new size from 2 to 7 would stop at
// the static_asserts of the insert and number tests, since their expected rows hold only for N = 1
// or N >= 8.
TYPED_TEST_SUITE(PelStringSizes, RuntimeSizes);

TYPED_TEST(PelStringSizes, DefaultStringIsEmptyAndInline) {
    typename TestFixture::String string;
    EXPECT_EQ(string.GetLength(), 0);
    EXPECT_EQ(string.GetString()[0], u'\0');
    EXPECT_FALSE(string.IsOnHeap());
    EXPECT_EQ(string.HeapCapacity(), 0);
}

// An assignment of L characters needs L + 1 places with the NUL. If they exceed the current
// capacity, inline N included, the new buffer has the larger of L + 1 and twice that capacity. For
// N = 8 the steps give inline, 16, 16, 32 and 81, and then 81 stays.
TYPED_TEST(PelStringSizes, AssignmentsMoveToTheHeapByTheRuleAndNeverBack) {
    constexpr int N = TestFixture::N;
    struct Step {
        const char* name;
        size_t length;
        int capacity; // 0: inline
    };
    // The order matters: one string passes through all the steps, and each expected capacity
    // follows from the buffer the step before left behind.
    const Step steps[] = {
        {"N-1 characters stay inline", N - 1, 0},
        {"N characters take 2N", N, 2 * N},
        {"2N-1 characters reuse 2N", 2 * N - 1, 2 * N},
        {"2N characters take max(2N+1, 4N)", 2 * N, 4 * N},
        {"10N characters take 10N+1", 10 * N, 10 * N + 1},
        {"the empty text keeps the buffer", 0, 10 * N + 1},
        {"N-1 characters keep the buffer", N - 1, 10 * N + 1},
        {"10N characters again fit", 10 * N, 10 * N + 1},
    };
    typename TestFixture::String string;
    const char16_t* heap = nullptr;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::u16string text = letters(step.length);
        const int previous_capacity = string.HeapCapacity();
        const char16_t* data = string.Assign(text.c_str());
        EXPECT_EQ(data, string.GetString());
        EXPECT_EQ(text_of(string), text);
        EXPECT_EQ(string.IsOnHeap(), step.capacity != 0);
        EXPECT_EQ(string.HeapCapacity(), step.capacity);
        // The same capacity before and after means no growth was due, so the address must be the
        // same as well. This catches a buffer that is replaced by another of equal size. The first
        // heap buffer has nothing to be compared with.
        if (heap != nullptr && previous_capacity == step.capacity) {
            EXPECT_EQ(string.GetString(), heap) << "a buffer that fits is reused";
        }
        if (string.IsOnHeap())
            heap = string.GetString();
    }
}

TYPED_TEST(PelStringSizes, FreshAssignmentOfLongTexts) {
    constexpr int N = TestFixture::N;
    // The inline size counts as the old capacity in the doubling, so a first heap buffer has at
    // least 2N places. With N = 8, 8 characters need 9 and get 16, while 16 characters need 17 and
    // get 17.
    const std::pair<size_t, int> cases[] = {{N, 2 * N}, {2 * N, 2 * N + 1}, {3 * N, 3 * N + 1}};
    for (const auto& [length, capacity] : cases) {
        SCOPED_TRACE(testing::Message() << "length " << length);
        typename TestFixture::String string(letters(length).c_str());
        EXPECT_EQ(string.GetLength(), static_cast<int>(length));
        EXPECT_EQ(string.HeapCapacity(), capacity);
    }
}

TYPED_TEST(PelStringSizes, ShortTextsNeedNoAllocation) {
    constexpr int N = TestFixture::N;
    // Grants everything and only counts; it has to exist before the string, or a request made by
    // the constructor would be missed.
    TestAllocator allocator(-1);
    typename TestFixture::String string(letters(N - 1).c_str());
    string = letters(N - 1).c_str();
    string.Empty();
    string.Reserve(N - 2);
    // An append needs two places more than the resulting length and must stay below N. N - 3
    // characters need N - 1, which makes them the longest text that can be built this way inline.
    // For N = 1 the loop does not run.
    for (int i = 0; i < N - 3; ++i)
        string += u'x';
    typename TestFixture::String copy(string);
    EXPECT_EQ(allocator.requests(), 0);
    EXPECT_FALSE(copy.IsOnHeap());
}

// Reserve(n) leaves the buffer alone only if n + 1 is less than the capacity; equality already
// grows it. The first heap buffer gets exactly n + 1 places, a later one the larger of n + 1 and
// twice the old capacity. Assignment differs: it accepts an exact fit and doubles from the inline
// size.
TYPED_TEST(PelStringSizes, ReserveIsStrictAtEveryLimit) {
    constexpr int N = TestFixture::N;
    const std::u16string text = letters(N - 1);
    typename TestFixture::String string(text.c_str());

    EXPECT_TRUE(string.Reserve(-5));
    EXPECT_TRUE(string.Reserve(N - 2));
    EXPECT_FALSE(string.IsOnHeap()) << "n + 1 below N changes nothing";

    // The N places asked for would just fit inline, but the comparison is strict, so the text
    // moves to a heap buffer no larger than the inline one.
    EXPECT_TRUE(string.Reserve(N - 1));
    EXPECT_TRUE(string.IsOnHeap());
    EXPECT_EQ(string.HeapCapacity(), N) << "the first heap buffer is exactly n + 1";
    EXPECT_EQ(text_of(string), text);

    const char16_t* heap = string.GetString();
    // Smaller and negative requests succeed without shrinking or moving the buffer.
    EXPECT_TRUE(string.Reserve(N - 2));
    EXPECT_TRUE(string.Reserve(-5));
    EXPECT_EQ(string.HeapCapacity(), N);
    EXPECT_EQ(string.GetString(), heap);

    EXPECT_TRUE(string.Reserve(N - 1));
    EXPECT_EQ(string.HeapCapacity(), 2 * N) << "Reserve(capacity - 1) doubles";
    // 2N - 1 places are below the capacity of 2N, so this is the largest request that changes
    // nothing. The next one needs 10N + 1, more than the doubled 4N, and gets exactly that.
    EXPECT_TRUE(string.Reserve(2 * N - 2));
    EXPECT_EQ(string.HeapCapacity(), 2 * N);
    EXPECT_TRUE(string.Reserve(5 * 2 * N));
    EXPECT_EQ(string.HeapCapacity(), 10 * N + 1);
    EXPECT_EQ(text_of(string), text);
}

// An append that results in length L needs L + 2 places and grows once that reaches the capacity.
// With N = 8, length 6 needs 8 and brings the first heap buffer of 8; length 7 brings 16, length
// 14 brings 32 and length 30 brings 64. For N = 1 the first character already needs 3 places.
TYPED_TEST(PelStringSizes, CharacterAppendsGrowByTheRule) {
    constexpr int N = TestFixture::N;
    // (length after the append, capacity it brought)
    const std::vector<std::pair<int, int>> expected =
        N >= 3 ? std::vector<std::pair<int, int>>{{N - 2, N},
                                                  {N - 1, 2 * N},
                                                  {2 * N - 2, 4 * N},
                                                  {4 * N - 2, 8 * N}}
               : std::vector<std::pair<int, int>>{{1, 3}, {2, 6}, {4, 12}, {10, 24}};
    typename TestFixture::String string;
    std::vector<std::pair<int, int>> changes;
    std::u16string text;
    // Runs exactly to the length of the last expected growth. A growth that comes early, late or
    // once too often makes the recorded list differ.
    while (static_cast<int>(text.size()) < expected.back().first) {
        const int capacity = string.HeapCapacity();
        const auto character = static_cast<char16_t>(u'a' + text.size() % 26);
        string += character;
        text.push_back(character);
        if (string.HeapCapacity() != capacity)
            changes.emplace_back(string.GetLength(), string.HeapCapacity());
    }
    EXPECT_EQ(changes, expected);
    EXPECT_EQ(text_of(string), text);
}

TYPED_TEST(PelStringSizes, TextAppendsAtTheLimits) {
    constexpr int N = TestFixture::N;
    // An append of m characters to the empty string reserves m + 1, so it needs m + 2
    // characters: inline up to N - 3, then a first heap buffer of exactly m + 2.
    const struct {
        int count;
        int capacity; // 0: inline
    } cases[] = {{N - 3, 0}, {N - 2, N}, {N - 1, N + 1}, {N, N + 2}, {2 * N, 2 * N + 2}};
    for (const auto& c : cases) {
        // For N = 1 the first two rows have the counts -2 and -1 and are skipped. The third
        // appends the empty text, which still reserves: it needs 2 places, so even that moves the
        // string to the heap.
        if (c.count < 0)
            continue;
        SCOPED_TRACE(testing::Message() << "append of " << c.count << " to an empty string");
        const std::u16string text = letters(static_cast<size_t>(c.count));
        typename TestFixture::String string;
        string += text.c_str();
        EXPECT_EQ(text_of(string), text);
        EXPECT_EQ(string.HeapCapacity(), c.capacity);
        EXPECT_EQ(string.IsOnHeap(), c.capacity != 0);
    }
}

// Appends of m characters to a string of N characters in a heap buffer of 2N: the
// reservation needs N + m + 2 characters, and a new buffer is at least twice the old.
TYPED_TEST(PelStringSizes, AppendsToAHeapString) {
    constexpr int N = TestFixture::N;
    struct Case {
        int count;
        int capacity;
    };
    // For N = 8 the string starts in 16 places. Adding 5 characters needs 15 and stays, adding 6
    // needs 16 and doubles to 32, and adding 32 needs 42, which beats the doubling. N = 1 needs
    // its own rows because adding nothing already needs 3 of its 2 places.
    const std::vector<Case> cases =
        N == 1 ? std::vector<Case>{{0, 4}, {1, 4}, {2, 5}, {4, 7}}
               : std::vector<Case>{{0, 2 * N}, {N - 3, 2 * N}, {N - 2, 4 * N},
                                   {N, 4 * N}, {2 * N, 4 * N}, {4 * N, 5 * N + 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "append of " << c.count << " to N characters");
        const std::u16string start = letters(N);
        typename TestFixture::String string(start.c_str());
        ASSERT_EQ(string.HeapCapacity(), 2 * N);
        const std::u16string added = letters(static_cast<size_t>(c.count));
        string += std::u16string_view(added);
        EXPECT_EQ(text_of(string), start + added);
        EXPECT_EQ(string.HeapCapacity(), c.capacity);

        // The counted append has to reserve by the same rule as the append of a view, so a fresh
        // string gets the same expectations.
        typename TestFixture::String counted(start.c_str());
        counted.Append(added.c_str(), c.count);
        EXPECT_EQ(text_of(counted), start + added);
        EXPECT_EQ(counted.HeapCapacity(), c.capacity);
    }
}

// A string of `length` characters assigned to a fresh string, with its capacity.
template <int N> struct Base {
    size_t length;
    int capacity;
};

template <int N> std::vector<Base<N>> boundary_bases() {
    std::vector<Base<N>> bases = {{N - 1, 0}, {N, 2 * N}, {2 * N, 2 * N + 1}};
    // The if must be constexpr: for N = 1 the length would be the constant -2, which does not
    // compile as a size_t in braces.
    if constexpr (N >= 3)
        bases.insert(bases.begin(), Base<N>{N - 3, 0});
    return bases;
}

// A text of `length` characters assigned to a fresh string (so in a buffer of
// `capacity`, 0: inline) and the capacity expected after an edit.
struct Edited {
    int length;
    int capacity;
    int after;
};

// Inserting one character reserves length + 2, so it needs length + 3 characters. The
// rows for N > 1 hold for every other size of the runtime (N >= 8).
TYPED_TEST(PelStringSizes, InsertsAtTheLimits) {
    constexpr int N = TestFixture::N;
    static_assert(N == 1 || N >= 8);
    // For N = 8, a text of 5 needs 8 places and gets a first heap buffer of 8, a text of 7 gets
    // 10, and a text of 8 needs 11 of its 16 and stays. A text of 16 sits in 17 places, needs 19
    // and gets the doubled 34.
    const std::vector<Edited> bases = N == 1 ? std::vector<Edited>{{0, 0, 3}, {1, 2, 4}, {2, 3, 6}}
                                             : std::vector<Edited>{{N - 3, 0, N},
                                                                   {N - 1, 0, N + 2},
                                                                   {N, 2 * N, 2 * N},
                                                                   {2 * N, 2 * N + 1, 4 * N + 2}};
    for (const Edited& base : bases) {
        const size_t length = static_cast<size_t>(base.length);
        const std::u16string start = letters(length);
        // The last position lies beyond the end and must act like an append at the length. For
        // short texts some positions coincide, which only repeats a case.
        const size_t positions[] = {0, length / 2, length, length + 10};
        for (const size_t position : positions) {
            SCOPED_TRACE(testing::Message()
                         << "insert at " << position << " of a text of " << length);
            typename TestFixture::String string(start.c_str());
            ASSERT_EQ(string.HeapCapacity(), base.capacity);
            // Insert returns the length of the text after the insertion.
            EXPECT_EQ(string.Insert(static_cast<int>(position), u"/"), base.length + 1);
            const size_t at = std::min(position, length);
            const std::u16string expected = start.substr(0, at) + u'/' + start.substr(at);
            EXPECT_EQ(text_of(string), expected);
            EXPECT_EQ(string.HeapCapacity(), base.after);
        }
    }
}

TYPED_TEST(PelStringSizes, DeletesAtTheLimitsKeepTheBuffer) {
    constexpr int N = TestFixture::N;
    for (const auto& base : boundary_bases<N>()) {
        // For N = 1 the base of N - 1 characters is empty. There is nothing to delete, and
        // base.length - 1 would wrap around to a huge position.
        if (base.length == 0)
            continue;
        const std::u16string start = letters(base.length);
        const size_t positions[] = {0, base.length / 2, base.length - 1};
        for (const size_t position : positions) {
            SCOPED_TRACE(testing::Message()
                         << "delete at " << position << " of a text of " << base.length);
            typename TestFixture::String string(start.c_str());
            const char16_t* data = string.GetString();
            EXPECT_EQ(string.Delete(static_cast<int>(position), 1),
                      static_cast<int>(base.length) - 1);
            std::u16string expected = start;
            expected.erase(position, 1);
            EXPECT_EQ(text_of(string), expected);
            EXPECT_EQ(string.HeapCapacity(), base.capacity);
            // A delete closes the gap in place, so neither the capacity nor the address may
            // change, inline or on the heap.
            EXPECT_EQ(string.GetString(), data);
        }
    }
}

// "-12" reserves length + 4 (it needs length + 5 characters), then "1.500000" reserves
// length + 3 + 9 (it needs length + 13). The rows for N > 1 hold for every other size
// of the runtime (N >= 8).
TYPED_TEST(PelStringSizes, NumberAppendsAtTheLimits) {
    constexpr int N = TestFixture::N;
    static_assert(N == 1 || N >= 8);
    struct Case {
        int length;
        int capacity;
        int after_integer;
        int after_real;
    };
    // For N = 8 the 21 characters after the real no longer fit the buffer of 16.
    const std::vector<Case> cases =
        N == 1 ? std::vector<Case>{{0, 0, 5, 13}, {1, 2, 6, 14}, {2, 3, 7, 15}}
               : std::vector<Case>{{N - 3, 0, N + 2, 2 * N + 4},
                                   {N - 1, 0, N + 4, 2 * N + 8},
                                   {N, 2 * N, 2 * N, N == 8 ? 4 * N : 2 * N},
                                   {2 * N, 2 * N + 1, 4 * N + 2, 4 * N + 2}};
    // Worked for N = 64 and a text of 61: "-12" needs 66 places and gets exactly 66 as the first
    // heap buffer. The text is then 64 long, so the real needs 74, less than twice 66, and the
    // buffer becomes 132, which is 2N + 4.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "numbers after a text of " << c.length);
        const std::u16string start = letters(static_cast<size_t>(c.length));
        typename TestFixture::String string(start.c_str());
        ASSERT_EQ(string.HeapCapacity(), c.capacity);
        string += -12;
        EXPECT_EQ(text_of(string), start + u"-12");
        EXPECT_EQ(string.HeapCapacity(), c.after_integer);
        string += 1.5;
        // The two numbers run together without a separator: "-12" followed by "1.500000".
        EXPECT_EQ(text_of(string), start + u"-121.500000");
        EXPECT_EQ(string.HeapCapacity(), c.after_real);
    }
}

TYPED_TEST(PelStringSizes, GetBufferAtTheLimits) {
    constexpr int N = TestFixture::N;
    typename TestFixture::String string;
    const char16_t* inline_data = string.GetString();
    // GetBuffer(n) makes room by the same strict rule as Reserve(n), so N - 2 still stays inline
    // and N - 1 does not.
    EXPECT_EQ(string.GetBuffer(N - 2), inline_data);
    EXPECT_FALSE(string.IsOnHeap());

    char16_t* buffer = string.GetBuffer(N - 1);
    EXPECT_EQ(string.HeapCapacity(), N);
    EXPECT_EQ(buffer, string.GetString());
    const std::u16string text = letters(N - 1);
    text.copy(buffer, text.size());
    // The caller who writes through the pointer must also write the terminator. This is the last
    // of the N places, so the text fills the buffer completely.
    buffer[N - 1] = 0;
    EXPECT_EQ(text_of(string), text);

    buffer = string.GetBuffer(2 * N);
    EXPECT_EQ(string.HeapCapacity(), 2 * N + 1);
    EXPECT_EQ(text_of(string), text) << "the text moves with the buffer";
}

TYPED_TEST(PelStringSizes, EditsNeverMoveTheTextBackInline) {
    constexpr int N = TestFixture::N;
    // 3N characters bring 3N + 1 places. Even for N = 1 those 4 are enough for the edits below:
    // appending one character to the empty string needs 3, so nothing here has a reason to grow.
    typename TestFixture::String string(letters(3 * N).c_str());
    const char16_t* heap = string.GetString();
    const int capacity = string.HeapCapacity();

    string.Delete(0, 3 * N - 1);
    string.Empty();
    string = u"";
    string += u" ";
    string.Trim();
    string.Insert(0, u"");
    typename TestFixture::String short_one;
    // Neither assignment from an inline string, copying or moving, may swap the larger heap buffer
    // for the inline storage of the source.
    string = short_one;
    string = std::move(short_one);
    string.Reserve(0);

    EXPECT_TRUE(string.IsOnHeap());
    EXPECT_EQ(string.HeapCapacity(), capacity);
    EXPECT_EQ(string.GetString(), heap);
    EXPECT_EQ(string.GetLength(), 0);
}

TYPED_TEST(PelStringSizes, CopiesStartInlineAndGrowByTheirOwnRules) {
    constexpr int N = TestFixture::N;
    typename TestFixture::String string(letters(3 * N).c_str());
    // The short text leaves the source on the heap. The copy must look at the length of the text
    // and not at where the source keeps it, so it stays inline.
    string = letters(N - 1).c_str();
    typename TestFixture::String short_copy(string);
    EXPECT_FALSE(short_copy.IsOnHeap());
    EXPECT_EQ(text_of(short_copy), letters(N - 1));

    string = letters(2 * N).c_str();
    typename TestFixture::String long_copy(string);
    // The source still has 3N + 1 places from its first text, but the copy sizes its own buffer as
    // a fresh assignment of 2N characters does.
    EXPECT_EQ(long_copy.HeapCapacity(), 2 * N + 1);
    EXPECT_NE(long_copy.GetString(), string.GetString());

    typename TestFixture::String assigned;
    assigned = string;
    EXPECT_EQ(text_of(assigned), letters(2 * N));
    EXPECT_EQ(assigned.HeapCapacity(), 2 * N + 1);
}

TYPED_TEST(PelStringSizes, OneCharacterTexts) {
    constexpr int N = TestFixture::N;
    typename TestFixture::String string(u'x');
    EXPECT_EQ(text_of(string), u"x");
    // One character needs two places with its NUL. With N = 1 that is one too many, and the first
    // heap buffer takes 2N = 2.
    EXPECT_EQ(string.HeapCapacity(), N == 1 ? 2 : 0) << "N = 1 holds only the empty text";
    string = u'y';
    EXPECT_EQ(text_of(string), u"y");
    EXPECT_EQ(string.GetAt(0), u'y');
    EXPECT_EQ(string.GetLength(), 1);
}

// ---------------------------------------------------------------------------------------
// Editing operations.

TEST(PelStringDelete, CountsAndIndexesAreCut) {
    struct Case {
        const char* name;
        int index;
        int count;
        const char16_t* expected;
    };
    // Limits are applied to index and count separately. Index -3 with count 2 becomes index 0 and
    // still deletes two characters, giving "cdef"; the count is not shortened by the part before
    // the text.
    const Case cases[] = {
        {"index at the length", 6, 1, u"abcdef"},
        {"index beyond the length", 9, 3, u"abcdef"},
        {"count 0", 2, 0, u"abcdef"},
        {"count beyond the end", 2, 100, u"ab"},
        {"negative index counts as 0", -3, 2, u"cdef"},
        {"negative count counts as 0", 1, -2, u"abcdef"},
        {"everything", 0, 6, u""},
        {"the last character", 5, 1, u"abcde"},
        {"one in the middle", 2, 1, u"abdef"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPelString<64> string(u"abcdef");
        EXPECT_EQ(string.Delete(c.index, c.count),
                  static_cast<int>(std::u16string(c.expected).size()));
        EXPECT_EQ(text_of(string), c.expected);
    }
    CPelString<64> empty;
    EXPECT_EQ(empty.Delete(0, 1), 0);
}

TEST(PelStringDelete, FourCharactersOfAScreenName) {
    CPelString<260> name(u"Overview.scr");
    // "Overview" has 8 characters, so the delete starts at the dot and takes the last four
    // characters. The result is the new length.
    EXPECT_EQ(name.Delete(8, 4), 8);
    EXPECT_EQ(text_of(name), u"Overview");
}

TEST(PelStringInsert, IndexesAndTexts) {
    struct Case {
        const char* name;
        int index;
        const char16_t* text;
        int result;
        const char16_t* expected;
    };
    // A negative index is handled differently from Delete: here it makes the call do nothing and
    // return the old length, while Delete takes it as 0. An index beyond the end is moved to the
    // end.
    const Case cases[] = {
        {"index beyond the length appends", 10, u"/", 4, u"abc/"},
        {"negative index changes nothing", -1, u"/", 3, u"abc"},
        {"at the front", 0, u"/", 4, u"/abc"},
        {"at the length", 3, u"/", 4, u"abc/"},
        {"two characters inside", 1, u"xy", 5, u"axybc"},
        {"the empty text", 1, u"", 3, u"abc"},
        {"a null text", 1, nullptr, 3, u"abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPelString<64> string(u"abc");
        EXPECT_EQ(string.Insert(c.index, c.text), c.result);
        EXPECT_EQ(text_of(string), c.expected);
    }
}

TEST(PelStringInsert, SlashIntoAReferencePart) {
    // The parts of a tag integration reference have no inline room: every non-empty text
    // is on the heap.
    CPelString<1> part;
    // One character inserted into the empty text needs 0 + 1 + 2 = 3 places, and the first heap
    // buffer gets exactly those.
    EXPECT_EQ(part.Insert(0, u"/"), 1);
    EXPECT_EQ(part.HeapCapacity(), 3);
    // Two characters and the NUL fill the 3 places exactly, so the assignment reuses the buffer.
    // The insert that follows needs 5 and has to grow while it opens a gap in the middle.
    part = u"ab";
    EXPECT_EQ(part.Insert(1, u"/"), 3);
    EXPECT_EQ(text_of(part), u"a/b");
    EXPECT_EQ(part.Insert(1, std::u16string_view(u"xy\0z", 4)), 5) << "a view ends at a NUL";
    EXPECT_EQ(text_of(part), u"axy/b");
}

TEST(PelStringFind, FirstOccurrence) {
    CPelString<260> empty;
    EXPECT_EQ(empty.Find(u'?'), -1);
    CPelString<260> name(u"Main?Tag?X");
    EXPECT_EQ(name.Find(u'?'), 4);
    EXPECT_EQ(name.Find(u'M'), 0);
    EXPECT_EQ(name.Find(u'#'), -1);
    // The search covers the text only. The terminator is not part of it, so looking for NUL finds
    // nothing.
    EXPECT_EQ(name.Find(u'\0'), -1);
}

TEST(PelStringTrim, CharactersAndWhiteSpace) {
    enum class Side { left, right, both };
    struct Case {
        const char* name;
        const char16_t* text;
        char16_t trimmed;
        Side side;
        const char16_t* expected;
    };
    // A space as the argument stands for white space as a whole, including line ends and the
    // ideographic space U+3000. Any other character trims only itself: a tab on " \tx\t " removes
    // nothing, because the outer spaces stop it at once.
    const Case cases[] = {
        {"only blanks and tabs, right", u" \t \t", u' ', Side::right, u""},
        {"only blanks and tabs, left", u"\t  \t", u' ', Side::left, u""},
        {"carriage returns only", u"\r\r \tx\r", 13, Side::left, u" \tx\r"},
        {"space trims all white space", u" \t\r\n\v\f\u3000x ", u' ', Side::left, u"x "},
        {"space trims white space right", u"x y \t\r\n", u' ', Side::right, u"x y"},
        {"tab both sides", u"\t\tx \t\t", 9, Side::both, u"x "},
        {"tab leaves spaces", u" \tx\t ", 9, Side::both, u" \tx\t "},
        {"carriage return right", u"ab\r\r", 13, Side::right, u"ab"},
        {"nothing to trim", u"abc", u' ', Side::both, u"abc"},
        {"empty text", u"", u' ', Side::both, u""},
        {"a letter", u"xxaxx", u'x', Side::both, u"a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPelString<64> string(c.text);
        if (c.side == Side::left)
            string.TrimLeft(c.trimmed);
        else if (c.side == Side::right)
            string.TrimRight(c.trimmed);
        else
            string.Trim(c.trimmed);
        EXPECT_EQ(text_of(string), c.expected);
    }
}

TEST(PelStringTrim, WithoutArgumentTrimsWhiteSpace) {
    CPelString<1024> constant(u" \t 12.5e3 \r\n");
    // Without an argument both calls behave as with a space, so the tab on the left and the line
    // end on the right go too.
    constant.TrimLeft();
    constant.TrimRight();
    EXPECT_EQ(text_of(constant), u"12.5e3");
}

TEST(PelStringNumbers, FormattedAppends) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing. The string is
        // passed by value, so each case edits its own copy.
        CPelString<64> (*append)(CPelString<64>);
        const char16_t* expected;
    };
    const Case cases[] = {
        {"-12", [](CPelString<64> s) { return s += -12; }, u"x-12"},
        {"0", [](CPelString<64> s) { return s += 0; }, u"x0"},
        {"INT_MIN", [](CPelString<64> s) { return s += INT32_MIN; }, u"x-2147483648"},
        {"1.5", [](CPelString<64> s) { return s += 1.5; }, u"x1.500000"},
        {"-0.25", [](CPelString<64> s) { return s += -0.25; }, u"x-0.250000"},
        {"below the sixth decimal", [](CPelString<64> s) { return s += 1e-7; }, u"x0.000000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(text_of(c.append(CPelString<64>(u"x"))), c.expected);
    }
}

TEST(PelStringNumbers, HugeRealMovesToTheHeap) {
    CPelString<64> string;
    string += 1e300;
    const std::u16string text = text_of(string);
    // 301 digits before the point, the point and 6 decimals make 308 characters, far more than the
    // 64 inline places.
    EXPECT_EQ(text.size(), 308u);
    // Only the leading 17 digits are compared. 10^300 has no exact double, so the digits further
    // back are those of the nearest one and not zeros.
    EXPECT_EQ(text.substr(0, 17), u"10000000000000000");
    EXPECT_EQ(text.substr(301), u".000000");
    EXPECT_TRUE(string.IsOnHeap());
}

TEST(PelStringOperators, PlusAndConcatenation) {
    const CPelString<64> start(u"Tank");
    EXPECT_EQ(text_of(start + 7), u"Tank7");
    EXPECT_EQ(text_of(start + u'!'), u"Tank!");
    EXPECT_EQ(text_of(start), u"Tank") << "the operand is left alone";

    const CPelString<64> second(u"_Level");
    EXPECT_EQ(text_of(ConcatPelStrings(start, second)), u"Tank_Level");

    const std::u16string long_text = letters(100);
    const CPelString<64> long_one(long_text.c_str());
    // Both operands are the same heap string and the result has 200 characters, so neither operand
    // may be changed while the result is built.
    EXPECT_EQ(text_of(ConcatPelStrings(long_one, long_one)), long_text + long_text);
    EXPECT_EQ(text_of(ConcatPelStrings(CPelString<64>(), CPelString<64>())), u"");

    const CPelString<8> small(u"ab");
    // The sum of a CPelString<8> and a number must be usable to initialise a CPelString<64>.
    const CPelString<64> joined = small + 12;
    EXPECT_EQ(text_of(joined), u"ab12");
}

TEST(PelStringAssign, NarrowTextIsWindows1252) {
    CPelString<64> string;
    // The three bytes cover different cases: E9 has the same value in Unicode, 80 maps to the euro
    // sign U+20AC, and 81, which has no character in Windows-1252, is passed on as U+0081. The
    // spaces also end the hex escapes, which would otherwise take in following hex digits.
    string = "caf\xE9 \x80 \x81";
    EXPECT_EQ(text_of(string), u"caf\u00E9 \u20AC \u0081");
    string = static_cast<const char*>(nullptr);
    EXPECT_EQ(text_of(string), u"");
    const std::string narrow(100, 'n');
    string = narrow.c_str();
    EXPECT_EQ(string.GetLength(), 100);
    // Narrow text grows by the same rule as wide text: 100 characters need 101 places, and twice
    // the inline size, 128, is larger.
    EXPECT_EQ(string.HeapCapacity(), 128);
}

TEST(PelStringAssign, NullViewsAndOwnText) {
    CPelString<64> string(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(string.GetLength(), 0);
    string = u"abcdef";
    string.Assign(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(text_of(string), u"");

    string = std::u16string_view(u"ab\0cd", 5);
    EXPECT_EQ(text_of(string), u"ab") << "a view ends at its first NUL";
    string = std::u16string(u"view");
    EXPECT_EQ(text_of(string), u"view");

    string = u"abcdef";
    // Source and destination overlap in the same buffer, and the text moves two places to the
    // front. Clearing the string before the copy would destroy the argument.
    string.Assign(string.GetString() + 2);
    EXPECT_EQ(text_of(string), u"cdef");
    const CPelString<64>& same = string;
    // Assignment of the string to itself must leave the text as it is.
    string = same;
    EXPECT_EQ(text_of(string), u"cdef");
}

TEST(PelStringAssign, GetAtStaysInsideTheBuffer) {
    CPelString<64> string(u"abc");
    EXPECT_EQ(string.GetAt(1), u'b');
    // Index 3 is the terminator itself. The indexes after it lie outside the buffer, whose inline
    // places run from 0 to 63, and give NUL instead of a read out of bounds.
    EXPECT_EQ(string.GetAt(3), u'\0');
    EXPECT_EQ(string.GetAt(-1), u'\0');
    EXPECT_EQ(string.GetAt(64), u'\0');
}

TEST(PelStringAssign, MakeUpper) {
    CPelString<260> name(u"main screen \u00E4\u00F6\u00FC \u00E9 1");
    name.MakeUpper();
    // The umlauts and the accented letter have to change as well, so a conversion of a to z alone
    // would fail. Spaces and the digit stay.
    EXPECT_EQ(text_of(name), u"MAIN SCREEN \u00C4\u00D6\u00DC \u00C9 1");
}

TEST(PelStringAppend, CountedAndNullTexts) {
    CPelString<8> string;
    // The result of 3 characters needs 5 places, which is below 8, so the string is still inline
    // for the next step.
    string.Append(u"abcdef", 3);
    EXPECT_EQ(text_of(string), u"abc");
    EXPECT_FALSE(string.IsOnHeap());
    string.Append(u"xy", 10);
    EXPECT_EQ(text_of(string), u"abcxy");
    EXPECT_EQ(string.HeapCapacity(), 3 + 10 + 2) << "the count, not the text, is reserved";
    // A negative count, a null pointer and an empty view all leave the text as it was.
    string.Append(u"zz", -4);
    string.Append(nullptr, 5);
    string += static_cast<const char16_t*>(nullptr);
    string += std::u16string_view();
    EXPECT_EQ(text_of(string), u"abcxy");
    // The array has no NUL, so the count must also limit the reading. Looking for the end of the
    // text first would read past the array, which ASan reports.
    const char16_t unterminated[3] = {u'1', u'2', u'3'};
    string.Append(unterminated, 3);
    EXPECT_EQ(text_of(string), u"abcxy123");
}

TEST(PelStringMove, TakesTheHeapBufferOnlyWhenLarger) {
    CPelString<8> source(letters(40).c_str());
    const char16_t* heap = source.GetString();
    // A fresh string has no heap buffer, so the move takes over the one of 41 places by pointer.
    // The source must not keep that pointer, or both would own it; it is left empty and inline,
    // which the checks below read on purpose.
    CPelString<8> moved(std::move(source));
    EXPECT_EQ(moved.GetString(), heap);
    EXPECT_EQ(moved.HeapCapacity(), 41);
    EXPECT_FALSE(source.IsOnHeap());
    EXPECT_EQ(source.GetLength(), 0);

    CPelString<8> bigger(letters(100).c_str());
    CPelString<8> target(letters(10).c_str());
    // The target owns 16 places, as 10 characters need 11 and twice N is larger. The 101 places of
    // the source replace them.
    target = std::move(bigger);
    EXPECT_EQ(target.HeapCapacity(), 101);
    EXPECT_EQ(text_of(target), letters(100));

    CPelString<8> smaller(u"abc");
    // The source is inline and has no buffer to hand over, so its text is put into the 101 places
    // the target already owns.
    target = std::move(smaller);
    EXPECT_EQ(target.HeapCapacity(), 101) << "a heap buffer is never replaced by a smaller one";
    EXPECT_EQ(text_of(target), u"abc");

    // Growth of the vector relocates its elements. Up to 7 characters lie inside the object and
    // change their address with it, longer texts are on the heap; both kinds must survive.
    std::vector<CPelString<8>> strings;
    for (int i = 0; i < 20; ++i)
        strings.emplace_back(letters(static_cast<size_t>(i)).c_str());
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(text_of(strings[static_cast<size_t>(i)]), letters(static_cast<size_t>(i)));
}

// ---------------------------------------------------------------------------------------
// A string's own text as the argument.

TEST(PelStringOwnText, AppendsAndInserts) {
    struct Case {
        const char* name;
        const char16_t* start;
        void (*edit)(CPelString<8>&);
        std::u16string expected;
    };
    // The argument points into the buffer being edited, so it goes stale in two ways: growing
    // replaces the buffer, and an insert shifts the tail. "abc" appended to itself needs 8 places
    // and leaves the inline buffer. Inserting "bcdef" of "abcdef" at 3 uses characters from both
    // sides of the gap and must give "abc" + "bcdef" + "def".
    const Case cases[] = {
        {"inline text appended to itself moves to the heap", u"abc",
         [](CPelString<8>& s) { s += s.GetString(); }, u"abcabc"},
        {"heap text appended to itself grows", u"abcdefghijklmnopqrst",
         [](CPelString<8>& s) { s += s.GetString(); }, u"abcdefghijklmnopqrstabcdefghijklmnopqrst"},
        {"part of itself, counted", u"abc",
         [](CPelString<8>& s) { s.Append(s.GetString() + 1, 2); }, u"abcbc"},
        {"a view of itself", u"abcdef",
         [](CPelString<8>& s) { s += std::u16string_view(s.GetString(), 2); }, u"abcdefab"},
        {"a view past its own text", u"abc",
         [](CPelString<8>& s) { s += std::u16string_view(s.GetString(), 8); }, u"abcabc"},
        {"a character of itself", u"abcdef", [](CPelString<8>& s) { s += s.GetAt(0); }, u"abcdefa"},
        {"inserted into itself at the front", u"abc",
         [](CPelString<8>& s) { s.Insert(1, s.GetString()); }, u"aabcbc"},
        {"a suffix inserted before itself", u"abcd",
         [](CPelString<8>& s) { s.Insert(2, s.GetString() + 1); }, u"abbcdcd"},
        {"a part that straddles the index", u"abcdef",
         [](CPelString<8>& s) { s.Insert(3, s.GetString() + 1); }, u"abcbcdefdef"},
        {"a part before the index", u"abcdef",
         [](CPelString<8>& s) { s.Insert(5, std::u16string_view(s.GetString(), 2)); }, u"abcdeabf"},
        {"inserted at its own end", u"abcdefghij",
         [](CPelString<8>& s) { s.Insert(100, s.GetString()); }, u"abcdefghijabcdefghij"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPelString<8> string(c.start);
        c.edit(string);
        EXPECT_EQ(text_of(string), c.expected);
    }
}

// ---------------------------------------------------------------------------------------
// Running out of memory: the string stays valid and nothing is written past its buffer.

class PelStringOutOfMemory : public testing::Test {
protected:
    // A string of `length` characters on the heap with a buffer of exactly 128.
    static CPelString<64> heap_string(size_t length) {
        CPelString<64> string;
        // Reserve(127) on a fresh string gives exactly 128 places, even for a short text that
        // would otherwise stay inline. The length may be at most 127, or the assignment would grow
        // the buffer. Since this allocates, it has to be called before a test installs an
        // allocator that refuses.
        string.Reserve(127);
        string = letters(length).c_str();
        return string;
    }
};

TEST_F(PelStringOutOfMemory, ReserveAndGetBufferChangeNothing) {
    CPelString<64> inline_string(u"abc");
    CPelString<64> heap = heap_string(100);
    const char16_t* heap_data = heap.GetString();
    // Refuses everything from here on. The two strings above already have their storage.
    TestAllocator allocator(0);

    EXPECT_FALSE(inline_string.Reserve(100));
    EXPECT_FALSE(inline_string.IsOnHeap());
    EXPECT_EQ(text_of(inline_string), u"abc");
    // GetBuffer has no way to report failure except its result: the caller gets the old buffer,
    // with less room than asked for.
    EXPECT_EQ(inline_string.GetBuffer(100), inline_string.GetString());

    EXPECT_FALSE(heap.Reserve(500));
    EXPECT_EQ(heap.GetBuffer(500), heap_data);
    EXPECT_EQ(heap.HeapCapacity(), 128);
    EXPECT_EQ(text_of(heap), letters(100));
    EXPECT_TRUE(heap.Reserve(126)) << "room that exists needs no allocation";
    // Two refused requests for each string, one from Reserve and one from GetBuffer. Reserve(126)
    // needs 127 of the 128 places and adds none.
    EXPECT_EQ(allocator.requests(), 4);
}

TEST_F(PelStringOutOfMemory, ReserveBeyondTheLargestCapacityFails) {
    // With a budget of 0 the second request is recorded but not served; it would otherwise ask for
    // about 4 GB.
    TestAllocator allocator(0);
    CPelString<64> string(u"abc");
    // INT32_MAX + 1 places do not fit an int, so the call must fail before a size is computed for
    // the allocator. One less gives the largest size that can still be requested.
    EXPECT_FALSE(string.Reserve(INT32_MAX));
    EXPECT_EQ(allocator.requests(), 0) << "a buffer of 2^31 characters is never asked for";
    EXPECT_FALSE(string.Reserve(INT32_MAX - 1));
    EXPECT_EQ(allocator.last_request(), static_cast<size_t>(INT32_MAX));
    EXPECT_EQ(text_of(string), u"abc");
}

TEST_F(PelStringOutOfMemory, AssignmentKeepsWhatTheBufferHolds) {
    CPelString<64> heap = heap_string(10);
    const char16_t* heap_data = heap.GetString();
    TestAllocator allocator(0);
    const std::u16string long_text = letters(300);

    CPelString<64> fresh(long_text.c_str());
    // One of the 64 inline places is for the NUL, so 63 characters of the 300 are kept. The heap
    // string below keeps 127 of its 128 in the same way.
    EXPECT_EQ(text_of(fresh), letters(63));
    EXPECT_FALSE(fresh.IsOnHeap());

    heap = long_text.c_str();
    EXPECT_EQ(text_of(heap), letters(127));
    EXPECT_EQ(heap.GetString(), heap_data) << "the old heap buffer is kept";
    EXPECT_EQ(heap.HeapCapacity(), 128);

    CPelString<64> narrow;
    narrow = std::string(200, 'n').c_str();
    EXPECT_EQ(text_of(narrow), std::u16string(63, u'n'));

    CPelString<64> copy(heap);
    // The copy starts inline and cannot get a heap buffer, so it holds less than its source: 63 of
    // the 127 characters.
    EXPECT_EQ(text_of(copy), letters(63));

    CPelString<1> part(u'x');
    // The single inline place is taken by the NUL, which leaves no room for any character.
    EXPECT_EQ(text_of(part), u"") << "N = 1 keeps only the empty text";
    part = u"abc";
    EXPECT_EQ(text_of(part), u"");
}

TEST_F(PelStringOutOfMemory, AppendsAreCutToTheBuffer) {
    struct Case {
        const char* name;
        size_t start;
        void (*edit)(CPelString<64>&);
        std::u16string added;
    };
    // A refused reservation does not cancel the append; it fills the places that exist. With 60
    // characters inline, 3 more fit before the NUL at index 63, so "0123456789" is cut to "012". A
    // character at length 62 asks for more room, is refused and still goes into the last place.
    const Case cases[] = {
        {"text", 60, [](CPelString<64>& s) { s += u"0123456789"; }, u"012"},
        {"view", 60, [](CPelString<64>& s) { s += std::u16string_view(u"0123456789"); }, u"012"},
        {"counted text", 61, [](CPelString<64>& s) { s.Append(u"0123456789", 8); }, u"01"},
        {"character into the last place", 62, [](CPelString<64>& s) { s += u'!'; }, u"!"},
        {"character into a full buffer", 63, [](CPelString<64>& s) { s += u'!'; }, u""},
        {"integer", 61, [](CPelString<64>& s) { s += -12345; }, u"-1"},
        {"real", 60, [](CPelString<64>& s) { s += 1.5; }, u"1.5"},
        {"own text", 50, [](CPelString<64>& s) { s += s.GetString(); }, letters(13)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPelString<64> inline_string(letters(c.start).c_str());
        // 64 more characters in a buffer with 64 more places leave the same free room, so both
        // strings must gain the same characters. For a start of 60 that is 124 characters and
        // again 3 free.
        CPelString<64> heap = heap_string(c.start + 64);
        TestAllocator allocator(0);
        c.edit(inline_string);
        EXPECT_EQ(text_of(inline_string), letters(c.start) + c.added);
        EXPECT_FALSE(inline_string.IsOnHeap());
        c.edit(heap);
        EXPECT_EQ(text_of(heap), letters(c.start + 64) + c.added);
        EXPECT_EQ(heap.HeapCapacity(), 128);
    }
}

TEST_F(PelStringOutOfMemory, InsertsAreCutAndKeepTheTail) {
    TestAllocator allocator(0);
    CPelString<64> string(letters(61).c_str());
    EXPECT_EQ(string.Insert(1, u"XYZ"), 63);
    // The inserted text is cut and the tail is not: 61 characters leave room for 2, so "XY" goes
    // in and the 60 characters after "a" are all kept, 63 together.
    EXPECT_EQ(text_of(string), std::u16string(u"aXY") + letters(61).substr(1));
    EXPECT_EQ(string.Insert(0, u"Q"), 63) << "a full buffer takes nothing";

    CPelString<64> own(letters(60).c_str());
    // Room for 3 characters, so only "abc" of the string's own text is inserted at index 2. The
    // source runs across the insertion point and must be read as it was before the tail moved.
    EXPECT_EQ(own.Insert(2, own.GetString()), 63);
    EXPECT_EQ(text_of(own), std::u16string(u"ababc") + letters(60).substr(2));

    // The copy is already full with 63 characters, so the digit is dropped.
    CPelString<64> plus = own + 5;
    EXPECT_EQ(text_of(plus), text_of(own)) << "operator+ keeps what fits";
}

TEST_F(PelStringOutOfMemory, LaterAllocationsSucceedAgain) {
    CPelString<64> string(u"abc");
    {
        // The block ends the refusal: the destructor restores the previous allocator, and the same
        // request then succeeds. The string must not remember the failure.
        TestAllocator allocator(0);
        EXPECT_FALSE(string.Reserve(100));
    }
    EXPECT_TRUE(string.Reserve(100));
    // The refused attempt left the string inline, so this is a first heap buffer and has exactly
    // 100 + 1 places.
    EXPECT_EQ(string.HeapCapacity(), 101);
    EXPECT_EQ(text_of(string), u"abc");
}

} // namespace
