// The event comment dialog through a test sink playing the operator: what the operator
// types reaches the logged event escaped, a cancel logs an empty comment, the captions
// are translated when asked, the length check refuses an escaped text that grew too long
// and keeps the typed one, and where no host shows dialogs the event is still logged.
#include "tests/alarms/event_logger_fixture.h"

#include "alarms/event_comment_dialog.h"
#include "foundation/voxtane_app.h"
#include "platform/dialog_sink.h"
#include "platform/message_box.h"
#include "platform/sync.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using namespace test_support;

// What the operator does once the dialog is up: returns the dialog's result.
using Operator = std::function<intptr_t(const VXDialogRun& run)>;

struct SeenDialog {
    std::u16string caption;
    std::u16string message_label;
    std::u16string comment_label;
    std::u16string message;
    // Starts at 1 so that the 0 expected later can only come from the sink having run.
    platform::WindowHandle parent = 1;
    int template_id = 0;
};

// The reported length is capped at 1023, one less than the buffer, so a longer report cannot
// stretch the text past what was read.
std::u16string text_of(const VXDialogRun& run, int id) {
    std::u16string text(1024, u'\0');
    const int length = run.get_text(run.run, id, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::min<int>(length, 1023)));
    return text;
}

class CommentDialogTest : public ::testing::Test {
protected:
    explicit CommentDialogTest(std::u16string application_lines = u"")
        : logger({.format = 0, .application_lines = std::move(application_lines)}) {}

    void SetUp() override {
        // Plays the host: it initialises the dialog first, since the labels and the message are
        // read from it afterwards, then lets operator_ act and returns its result as the dialog's.
        // The sink holds this, so TearDown has to take it away before the fixture goes.
        platform::set_dialog_sink([this](const VXDialogTemplate& dialog, const VXDialogRun& run,
                                         platform::WindowHandle parent) {
            run.initialise(run.run);
            seen.template_id = dialog.id;
            seen.caption = run.caption(run.run);
            seen.message_label = text_of(run, CDlgEventComment::message_label);
            seen.comment_label = text_of(run, CDlgEventComment::comment_label);
            seen.message = text_of(run, CDlgEventComment::message_box);
            seen.parent = parent;
            return operator_(run);
        });
        // The former sink is kept for TearDown. Answering OK at once lets a refusal run on without
        // waiting for a person, while boxes keeps the texts shown.
        previous_boxes_ = platform::set_message_box_sink(
            [this](std::u16string_view, std::u16string_view text, unsigned) {
                boxes.emplace_back(text);
                return platform::message_box_ok;
            });
    }
    void TearDown() override {
        platform::set_dialog_sink({});
        platform::set_message_box_sink(previous_boxes_);
    }

    // Logs "Pump started" through the dialog and gives the comment the day's file holds.
    std::u16string logged_comment(Operator play) {
        // Set before the event is generated, because the dialog sink calls it from inside
        // EVGenerateEventComment. The day file is read right after that call returns.
        operator_ = std::move(play);
        CEventInformation event;
        event.Type = 5;
        event.Message = u"Pump started";
        EVGenerateEventComment(&event);
        const std::vector<std::u16string> lines = logger.day_lines("ev241231.evt");
        // The marker keeps a missing log line apart from an event logged with an empty comment.
        if (lines.empty())
            return u"<nothing logged>";
        // The last line is this call's event, as earlier calls in the same test leave theirs above
        // it. The line is copied because EVStringToEvent is given a writable buffer.
        CEventInformation stored;
        std::u16string line = lines.back();
        EVStringToEvent(line.data(), &stored);
        return stored.Comment.GetString();
    }

    // Gives an operator that fills the comment box and presses OK. The text is captured by value
    // since the operator runs after this function has returned; an OK that is refused ends the
    // dialog with 0.
    static Operator types(std::u16string text) {
        return [text](const VXDialogRun& run) -> intptr_t {
            run.set_text(run.run, CDlgEventComment::comment_box, text.c_str());
            return run.ok(run.run) == 1 ? 1 : 0;
        };
    }

    EventLoggerRuntime logger;
    SeenDialog seen;
    std::vector<std::u16string> boxes;
    Operator operator_;
    platform::MessageBoxSink previous_boxes_;
};

TEST_F(CommentDialogTest, TheTypedCommentReachesTheEventEscaped) {
    EXPECT_EQ(logged_comment(types(u"first\r\nsecond")), u"first\\nsecond");
    EXPECT_EQ(seen.template_id, 104);
    EXPECT_EQ(seen.caption, u"Comment");
    EXPECT_EQ(seen.message, u"Pump started");
    EXPECT_EQ(seen.parent, 0u) << "no VIEWER program: no parent";
    EXPECT_EQ(logged_comment(types(u"a\\b")), u"a\\\\b") << "one backslash is stored as two";
    // 255 characters is the longest comment accepted, and it passes without a message box.
    EXPECT_EQ(logged_comment(types(std::u16string(255, u'c'))), std::u16string(255, u'c'));
    EXPECT_TRUE(boxes.empty());
}

TEST_F(CommentDialogTest, EscapeAndHostsWithoutDialogsLogAnEmptyComment) {
    EXPECT_EQ(logged_comment([](const VXDialogRun& run) -> intptr_t {
                  // Text is typed before the cancel, so the empty comment shows that cancelling
                  // drops what stood in the box.
                  run.set_text(run.run, CDlgEventComment::comment_box, u"typed, then Escape");
                  run.cancel(run.run);
                  return 2;
              }),
              u"");
    platform::set_dialog_sink({});
    CEventInformation event;
    event.Type = 5;
    event.Message = u"Pump stopped";
    EVGenerateEventComment(&event);
    const std::vector<std::u16string> lines = logger.day_lines("ev241231.evt");
    // One line comes from the cancelled dialog and one from the event logged without a sink.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(u"Pump stopped"), std::u16string::npos);
}

// The escaped text of 200 characters with 60 backslashes is 260 long: refused with the
// standard message, the dialog stays open with the text as typed, and a shorter text is
// then taken.
TEST_F(CommentDialogTest, AnEscapedTextTooLongIsRefusedAndTheTypedTextKept) {
    // The typed 200 characters would fit by themselves. Escaping doubles the 60 backslashes,
    // giving 120 + 140 = 260, so the refusal shows that the limit of 255 applies to the escaped
    // text.
    const std::u16string typed = std::u16string(60, u'\\') + std::u16string(140, u'd');
    std::u16string shown_after_refusal;
    // Starts at -1, so the 0 checked below proves that OK was pressed and refused.
    int first_ok = -1;
    EXPECT_EQ(logged_comment([&](const VXDialogRun& run) -> intptr_t {
                  run.set_text(run.run, CDlgEventComment::comment_box, typed.c_str());
                  first_ok = run.ok(run.run);
                  // Read between the two OK presses, to catch a refusal that leaves the escaped
                  // text in the box.
                  shown_after_refusal = text_of(run, CDlgEventComment::comment_box);
                  run.set_text(run.run, CDlgEventComment::comment_box, u"short");
                  return run.ok(run.run) == 1 ? 1 : 0;
              }),
              u"short");
    EXPECT_EQ(first_ok, 0);
    EXPECT_EQ(shown_after_refusal, typed);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], u"Please enter no more than 255 characters.");
}

class TranslatedCommentDialogTest : public CommentDialogTest {
protected:
    // The extra lines go into the application file before the runtime starts; the base class
    // passes them to the logger fixture.
    TranslatedCommentDialogTest() : CommentDialogTest(u"[Options]\r\nEnableTranslate=1\r\n") {}
};

TEST_F(TranslatedCommentDialogTest, CaptionAndLabelsAreTranslatedWhenAsked) {
    {
        // The map is shared runtime state and is replaced under RuntimeLock. The braces end the
        // hold before the dialog runs.
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        GetVoxtaneApp().RuntimeTranslationMap = CTextMap{
            {u"Comment", u"Kommentar"}, {u"Message:", u"Meldung:"}, {u"Comment:", u"Notiz:"}};
    }
    logged_comment(types(u"x"));
    EXPECT_EQ(seen.caption, u"Kommentar");
    EXPECT_EQ(seen.message_label, u"Meldung:");
    EXPECT_EQ(seen.comment_label, u"Notiz:");
    {
        // The map belongs to the application object and not to this fixture, so it is emptied for
        // later tests. The checks above are EXPECTs, which let a failing run still reach this
        // step.
        CSingleLock hold(GetVoxtaneApp().RuntimeLock);
        GetVoxtaneApp().RuntimeTranslationMap = CTextMap{};
    }
}

TEST(EventCommentText, EscapingAndItsInverse) {
    struct Case {
        std::u16string_view typed;
        std::u16string_view escaped;
    };
    // A line break becomes a backslash and n, and a lone carriage return is dropped. A typed
    // backslash followed by n gets its backslash doubled, so it stays distinct from an escaped
    // line break.
    const Case cases[] = {
        {u"first\r\nsecond", u"first\\nsecond"},
        {u"a\\b", u"a\\\\b"},
        {u"", u""},
        {u"\r", u""},
        {u"\\n", u"\\\\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EscapeEventComment(c.typed), c.escaped) << to_utf8(c.typed);
    EXPECT_EQ(UnescapeEventComment(u"first\\nsecond"), u"first\r\nsecond");
    EXPECT_EQ(UnescapeEventComment(u"a\\\\b"), u"a\\b");
    // The a is kept, the unknown escape of backslash and x goes as a pair, b is kept, and the
    // final backslash has nothing after it and goes too.
    EXPECT_EQ(UnescapeEventComment(u"a\\xb\\"), u"ab") << "unknown and last lone escapes go";
}

} // namespace
