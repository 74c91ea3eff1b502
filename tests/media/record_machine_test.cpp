/*
 * Checks the voice and video recording state machine through what a caller can observe: the
 * current stage, the generation number and the log lines it writes. Each test builds its own
 * machine and drives it with press, advance, fail and reset, then compares the stage and the
 * captured log. A generation handed out by press can be passed back to advance, and the tests pin
 * down when such a number goes out of date. The last test reads the stage predicates from a table.
 */
#include "media/record_machine.h"

#include "support/log_capture.h"

#include <QLoggingCategory>

#include <gtest/gtest.h>

namespace {

using zuno::RecordStage;
using zuno::RecordStateMachine;
using testsupport::LogCapture;

// The REC lines are compared as text, so the category's debug output has to be on while a test
// runs. Empty rules in the destructor drop the filter again, since it applies to the whole
// process.
class RecordMachineTest : public ::testing::Test {
protected:
    RecordMachineTest() { QLoggingCategory::setFilterRules(QStringLiteral("zuno.media.debug=true")); }
    ~RecordMachineTest() override { QLoggingCategory::setFilterRules({}); }
    // The "REC: " lines written since the capture began.
    static QStringList recLines() {
        // Each kept line is cut from the marker onwards, so whatever a log format puts before it
        // cannot upset the exact comparisons. Lines without the marker are skipped.
        QStringList out;
        for (const QString& line : LogCapture::lines())
            if (const auto at = line.indexOf(QStringLiteral("REC: ")); at >= 0)
                out << line.mid(at);
        return out;
    }
    // Drives a fresh machine along `path` (each move must be allowed).
    static void walk(RecordStateMachine& m, std::initializer_list<RecordStage> path) {
        // A failed ASSERT returns from this helper only: the calling test goes on with the machine
        // in the last stage it reached.
        for (RecordStage s : path)
            ASSERT_TRUE(m.advance(s)) << zuno::recordStageName(s).toStdString();
    }
};

TEST_F(RecordMachineTest, PressOnlyFromIdle) {
    RecordStateMachine m;
    LogCapture log;
    // An accepted press returns the new generation, which is 1 on a fresh machine. A refused press
    // gives a false result instead.
    EXPECT_EQ(m.press(), 1);
    EXPECT_EQ(m.stage(), RecordStage::pressPending);
    EXPECT_EQ(recLines(), QStringList{QStringLiteral("REC: idle → pressPending")});
    // A second press leaves stage, generation and log alone.
    EXPECT_FALSE(m.press());
    EXPECT_EQ(m.generation(), 1);
    EXPECT_EQ(recLines().size(), 1);
}

TEST_F(RecordMachineTest, StaleGenerationIsRefusedAfterReset) {
    RecordStateMachine m;
    const auto gen = m.press();
    m.reset();
    EXPECT_EQ(m.generation(), 2);
    ASSERT_TRUE(m.press());
    // The capture starts after the second press, so that press's own line is not in the list and
    // only the refusal is expected.
    LogCapture log;
    EXPECT_FALSE(m.advance(RecordStage::idle, gen));
    EXPECT_EQ(m.stage(), RecordStage::pressPending);
    EXPECT_EQ(recLines(), QStringList{QStringLiteral(
                              "REC: отклонён устаревший переход RecordStage.pressPending → RecordStage.idle (поколение 1)")});
    // The same move passes with the current number, which shows that the generation caused the
    // refusal above and not the pair of stages.
    EXPECT_TRUE(m.advance(RecordStage::idle, m.generation()));
}

TEST_F(RecordMachineTest, InvalidMovesAreRefusedAndLogged) {
    RecordStateMachine m;
    LogCapture log;
    EXPECT_FALSE(m.advance(RecordStage::recordingAudio));
    EXPECT_FALSE(m.advance(RecordStage::idle)); // a move to itself is not in the table
    EXPECT_EQ(recLines(),
              (QStringList{QStringLiteral("REC: отклонён недопустимый переход RecordStage.idle → RecordStage.recordingAudio"),
                           QStringLiteral("REC: отклонён недопустимый переход RecordStage.idle → RecordStage.idle")}));
    EXPECT_TRUE(m.advance(RecordStage::review)); // the photo path
}

TEST_F(RecordMachineTest, FailAndResetFromEachSide) {
    RecordStateMachine m;
    {
        LogCapture log;
        // From idle both calls do nothing at all: no line is logged and the generation stays at 0.
        m.fail();
        m.reset();
        EXPECT_TRUE(recLines().isEmpty());
        EXPECT_EQ(m.generation(), 0);
    }
    m.press();
    walk(m, {RecordStage::preparingAudio, RecordStage::recordingAudio, RecordStage::finalizing, RecordStage::uploading});
    {
        LogCapture log;
        // One fail call makes two moves, first to failed and then on to idle. Unlike reset, it
        // leaves the generation at 1.
        m.fail();
        EXPECT_EQ(recLines(), (QStringList{QStringLiteral("REC: uploading → failed"), QStringLiteral("REC: failed → idle")}));
        EXPECT_EQ(m.generation(), 1);
    }
    m.advance(RecordStage::review);
    walk(m, {RecordStage::uploading, RecordStage::sent});
    // Reset away from idle raises the generation from 1 to 2, although no press came in between.
    m.reset();
    EXPECT_EQ(m.stage(), RecordStage::idle);
    EXPECT_EQ(m.generation(), 2);
}

TEST_F(RecordMachineTest, OrdinaryPathsFollowTheTable) {
    RecordStateMachine voice;
    voice.press();
    walk(voice, {RecordStage::preparingAudio, RecordStage::recordingAudio, RecordStage::lockedRecording,
                 RecordStage::paused, RecordStage::lockedRecording, RecordStage::finalizing, RecordStage::review,
                 RecordStage::uploading, RecordStage::sent, RecordStage::idle});
    RecordStateMachine circle;
    circle.press();
    walk(circle, {RecordStage::preparingVideo, RecordStage::recordingVideo, RecordStage::finalizing,
                  RecordStage::review, RecordStage::cancelled, RecordStage::idle});
    // The finished run is back at idle, from where recordingAudio cannot be entered directly.
    EXPECT_FALSE(circle.advance(RecordStage::recordingAudio));
}

TEST_F(RecordMachineTest, PredicatesOfStages) {
    // The three flags nest: a recording stage also occupies the composer, and a stage that
    // occupies it is also busy. Uploading is the one stage that is busy without occupying the
    // composer.
    struct Row {
        RecordStage stage;
        bool recording, occupies, busy;
    };
    const Row rows[] = {
        {RecordStage::idle, false, false, false},           {RecordStage::pressPending, false, false, false},
        {RecordStage::preparingAudio, false, true, true},   {RecordStage::preparingVideo, false, true, true},
        {RecordStage::recordingAudio, true, true, true},    {RecordStage::recordingVideo, true, true, true},
        {RecordStage::lockedRecording, true, true, true},   {RecordStage::paused, true, true, true},
        {RecordStage::finalizing, false, true, true},       {RecordStage::review, false, true, true},
        {RecordStage::uploading, false, false, true},       {RecordStage::sent, false, false, false},
        {RecordStage::cancelled, false, false, false},      {RecordStage::failed, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(zuno::recordStageName(r.stage).toStdString());
        EXPECT_EQ(zuno::isRecordingStage(r.stage), r.recording);
        EXPECT_EQ(zuno::occupiesComposer(r.stage), r.occupies);
        EXPECT_EQ(zuno::isBusyStage(r.stage), r.busy);
    }
    RecordStateMachine m;
    m.press();
    walk(m, {RecordStage::preparingAudio, RecordStage::recordingAudio});
    EXPECT_TRUE(m.isCapturing());
    walk(m, {RecordStage::lockedRecording});
    // Locking ends isCapturing but not isRecording, so the two cannot replace each other.
    EXPECT_FALSE(m.isCapturing());
    EXPECT_TRUE(m.isRecording());
}

} // namespace
