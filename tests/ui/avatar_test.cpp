// Avatars: the letter and its colours, when a picture is loaded, how a failed
// load is retried, that a late picture of an old file never shows, and how a
// picked picture is shrunk for upload. ZUNO_RENDER_DIR=… also renders rows of
// avatars in both brightnesses for looking at.
#include "ui/avatars/avatar.h"
#include "ui/avatars/avatar_image.h"
#include "ui/avatars/group_avatar.h"

#include "core/completer.h"
#include "core/errors.h"
#include "core/secure_store.h"
#include "devserver/loopback_server.h"
#include "kit/animations.h"
#include "kit/theme.h"
#include "media/thumbnail.h"
#include "protocol/connection.h"
#include "session/avatar_source.h"
#include "session/session.h"
#include "session/session_private.h"
#include "store/prefs_store.h"
#include "store/secure_vault.h"

#include "support/log_capture.h"
#include "support/render_png.h"
#include "support/run_task.h"
#include "support/scoped_env.h"

#include <QApplication>
#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QImageWriter>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

using namespace zuno;
using testsupport::processQueuedEvents;
using testsupport::runTask;
using testsupport::waitUntil;

namespace {

// ---- pictures ---------------------------------------------------------------------------

QByteArray encoded(const QImage& image, const char* format, int quality = -1) {
    // Writes into out through the buffer, so the bytes are complete once write() returns. A
    // quality of -1 leaves the choice to the format's writer. A failed write only marks the test
    // as failed and still returns what was written.
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image)) << writer.errorString().toStdString();
    return out;
}

QByteArray solid(QSize size, QColor color, const char* format = "png") {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return encoded(image, format);
}

// What a reader found in some bytes. When the picture does not decode, the size is that of a null
// image, 0 x 0, so a comparison with a real size fails.
struct Decoded {
    QByteArray format;
    QSize size;
};

// The format and the stored size, orientation tags left alone.
Decoded inspect(const QByteArray& bytes) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(false);
    // Asked before read(), because a QImageReader whose picture has already been read may report
    // an empty format.
    const QByteArray format = reader.format();
    return {format, reader.read().size()};
}

// The JPEG marker segments up to the scan: marker byte and payload.
std::vector<std::pair<quint8, QByteArray>> jpegSegments(const QByteArray& jpeg) {
    // Walks from marker to marker by the stored lengths and stops early, without an error, at a
    // byte that is not 0xFF or when fewer than four bytes are left.
    std::vector<std::pair<quint8, QByteArray>> out;
    qsizetype at = 2; // after SOI
    while (at + 4 <= jpeg.size() && quint8(jpeg[at]) == 0xFF) {
        const quint8 marker = quint8(jpeg[at + 1]);
        // The big-endian length counts its own two bytes but not the marker. So the payload is
        // length - 2 bytes from at + 4, and the next marker stands at at + 2 + length. A stored 23
        // means 21 payload bytes and a step of 25.
        const int length = (quint8(jpeg[at + 2]) << 8) | quint8(jpeg[at + 3]);
        out.emplace_back(marker, jpeg.mid(at + 4, length - 2));
        // The scan header is recorded before leaving the loop, so 0xDA as the last entry tells a
        // caller that the whole header was walked.
        if (marker == 0xDA) // start of scan: entropy-coded data follows
            break;
        at += 2 + length;
    }
    return out;
}

// Builds one segment in the layout that jpegSegments() reads back. The length has 16 bits and
// includes itself, so a payload may have at most 65533 bytes.
QByteArray segment(quint8 marker, const QByteArray& payload) {
    QByteArray out;
    out.append(char(0xFF)).append(char(marker));
    // The 21-character comment used below gives 23, stored as 0x00 0x17.
    const int length = int(payload.size()) + 2;
    out.append(char(length >> 8)).append(char(length & 0xFF));
    return out + payload;
}

// An EXIF block (big-endian TIFF) with one tag: the orientation.
QByteArray exifOrientation(quint16 orientation) {
    // Both literals contain zero bytes, so their lengths are given explicitly; otherwise the array
    // would end at the first zero. "MM" selects big-endian order, 0x2A is the TIFF mark, and the
    // final 8 is the directory's offset counted from "MM", which is right behind this header.
    const QByteArray header = QByteArray("Exif\0\0", 6) + QByteArray("MM\0\x2A\0\0\0\x08", 8);
    // 18 bytes: a two-byte entry count, one twelve-byte entry and a four-byte link. The
    // orientation takes only the first two bytes of the four-byte value field, so two zeros pad
    // it.
    const char ifd[] = {0, 1,                         // one entry
                        0x01, 0x12, 0, 3, 0, 0, 0, 1, // orientation, SHORT, count 1
                        char(orientation >> 8), char(orientation & 0xFF), 0, 0,
                        0, 0, 0, 0};                  // no next IFD
    return header + QByteArray(ifd, sizeof ifd);
}

// The CRC that PNG chunks carry, worked out bit by bit with the reflected polynomial, starting
// from all ones and inverted at the end.
quint32 crc32(const QByteArray& data) {
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= quint8(byte);
        // For each bit, 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so
        // the polynomial is mixed in only for a set bit, without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Overwrites four existing bytes, highest first. 20000 is 0x4E20 and becomes 00 00 4E 20. The
// array must already reach at + 4.
void putBig32(QByteArray& bytes, qsizetype at, quint32 value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (24 - 8 * i)) & 0xFF);
}

// A real small PNG whose header claims `size`; its pixel data is far too short.
QByteArray pngClaiming(QSize size) {
    QByteArray png = solid({4, 4}, Qt::red);
    // Signature (8), IHDR length (4), "IHDR" (4), then width and height; the CRC covers type and data.
    putBig32(png, 16, quint32(size.width()));
    putBig32(png, 20, quint32(size.height()));
    // Must follow both size writes, since the sum covers them: 4 type bytes and 13 data bytes from
    // offset 12 end at 29, where the CRC is stored. With a stale CRC a decoder could reject the
    // file for its checksum, and the claimed size would not be what is tested.
    putBig32(png, 29, crc32(png.mid(12, 17)));
    return png;
}

// A real small JPEG whose frame header claims `size`.
QByteArray jpegClaiming(QSize size) {
    QByteArray jpeg = solid({8, 8}, Qt::blue, "jpeg");
    // FF C0 opens a baseline frame header. After the marker come two length bytes and one
    // precision byte, so height starts at sof + 5 and width at sof + 7, both 16 bits and
    // big-endian. 60000 is stored as EA 60. Unlike PNG there is no checksum to renew.
    const qsizetype sof = jpeg.indexOf(QByteArray("\xFF\xC0", 2));
    // EXPECT rather than ASSERT, because gtest's fatal checks return without a value and cannot be
    // used in a function that returns one.
    EXPECT_GT(sof, 0);
    jpeg[sof + 5] = char(size.height() >> 8);
    jpeg[sof + 6] = char(size.height() & 0xFF);
    jpeg[sof + 7] = char(size.width() >> 8);
    jpeg[sof + 8] = char(size.width() & 0xFF);
    return jpeg;
}

QColor centreOf(QWidget* w) {
    // grab() paints the widget into a pixmap even if it was not shown, so tests can read pixels
    // without a window on screen.
    const QImage shot = w->grab().toImage();
    return shot.pixelColor(shot.width() / 2, shot.height() / 2);
}

bool near(QColor a, QColor b) {
    // Each channel may differ by up to 11 steps, which leaves room for scaling and colour rounding
    // but still separates the pure colours used here. Alpha is not compared.
    return qAbs(a.red() - b.red()) < 12 && qAbs(a.green() - b.green()) < 12 && qAbs(a.blue() - b.blue()) < 12;
}

QString u8(const char* text) { return QString::fromUtf8(text); }

// ---- a session and a media pipeline of the test's own ---------------------------------------

// Answers from its cache at once; a download waits until the test answers it.
class FakeAvatarSource final : public AvatarSource {
public:
    // Filled directly by the tests. An id that is absent here is a cache miss, not a failure.
    std::map<QString, QByteArray> cache;
    // Counts hits and misses alike, so tests can use it as the number of load attempts.
    int cacheAsks = 0;
    // Every requested id in order, repeats included, which lets a test prove that nothing was
    // asked twice.
    QStringList downloads;
    // One completer per file id, created by whichever of avatarBytes(), answer() or fail() touches
    // the id first. Tests that need separate downloads use separate ids.
    std::map<QString, core::Completer<std::optional<QByteArray>>> pending;

    QCoro::Task<std::optional<QByteArray>> cachedAvatarBytes(QString fileId) override {
        ++cacheAsks;
        const auto it = cache.find(fileId);
        co_return it == cache.end() ? std::nullopt : std::optional<QByteArray>(it->second);
    }
    QCoro::Task<std::optional<QByteArray>> avatarBytes(QString fileId) override {
        downloads << fileId;
        // The coroutine waits on its own copy of the completer, not on a reference into the map.
        // Both must stand for the same pending result, since answer() and fail() complete the
        // map's entry.
        auto completer = pending[fileId];
        co_return co_await completer.wait();
    }
    void answer(const QString& fileId, std::optional<QByteArray> bytes) { pending[fileId].complete(std::move(bytes)); }
    void fail(const QString& fileId) {
        // The text given here is what the fetch test expects to read back unchanged at the far
        // end.
        pending[fileId].fail(std::make_exception_ptr(TransportError(404, QStringLiteral("not found"))));
    }
};

// Members are built top to bottom and destroyed in reverse, so the secret store precedes the vault
// that points to it. The session uses the vault, the source and the server, which is why the
// destructor body ends it first instead of leaving it to member order.
struct AvatarFixture : ::testing::Test {
    testsupport::ScopedManualClock clock;
    testsupport::ScopedPreferences prefs;
    core::MemorySecureStore secrets;
    SecureVault vault{&secrets};
    std::unique_ptr<ZunoSession> session;
    FakeAvatarSource source;
    std::unique_ptr<testsupport::LoopbackServer> server;

    AvatarFixture() {
        // The global instance is set before the session is built, so code that looks the vault up
        // during construction already finds this one.
        SecureVault::setInstance(&vault);
        session = std::make_unique<ZunoSession>(std::make_unique<PrefsZunoStore>(vault), vault);
    }
    ~AvatarFixture() override {
        // The session goes while the vault is still registered and the source and server still
        // exist. Clearing the instance afterwards keeps the next test from reaching a destroyed
        // vault.
        session.reset();
        SecureVault::setInstance(nullptr);
    }

    // An open connection to a loopback server becomes the session's, online.
    void goOnline() {
        server = std::make_unique<testsupport::LoopbackServer>();
        auto connection = std::make_unique<ZunoConnection>(server->wsUrl());
        // Waits until the connection is open, because the next step hands it over as an open one
        // and gives up ownership.
        runTask(connection->connect());
        session->_private().loop.adoptOpen(std::move(connection));
        // The state is set directly rather than reached through a login, so fetches made after
        // goOnline() returns find the session online.
        session->_private().sessionState = SessionState::online;
    }
};

template <typename T>
QString failureOf(QCoro::Task<T> task) {
    return testsupport::failureText(std::move(task));
}

} // namespace

// ---- the letter and its colours --------------------------------------------------------------

TEST(AvatarLetter, InitialAndPaletteFollowTheName) {
    struct Row {
        const char* name;
        const char* initial;
        int index; // -1: not checked
    };
    // The expected indexes equal a running hash, h = h * 31 + UTF-16 unit, taken modulo 7. For
    // "abc" it goes 97, 3105, 96354, and 96354 mod 7 is 6. For "anna" it is 2998944, which gives
    // 4; the two leading blanks of the next such row move that to 5.
    const Row rows[] = {
        {"abc", "A", 6},
        {"", "?", 0},
        {"?", "?", 0},
        {"anna", "A", 4},
        {"  anna", "A", 5}, // the initial is trimmed, the hash is not
        {"   ", "?", 3},    // blanks: "?" but the blanks' own colours
        {"ёлка", "Ё", -1},
        {"e\u0301lan", "E\u0301", -1}, // a letter with its combining mark stays whole
        {"\U0001F469\u200D\U0001F469\u200D\U0001F467 family", "\U0001F469\u200D\U0001F469\u200D\U0001F467", -1},
        {"\U0001F1FA\U0001F1E6 Kyiv", "\U0001F1FA\U0001F1E6", -1}, // a flag is two code points
        {"<b>x</b>", "<", -1},
    };
    // The order matters, as the rows refer to entries by index. Entry 6 is the base of "abc" and
    // also explains the lighter colour checked below: green 0x7A is 122, plus 18 % of the
    // remaining 133 is 145.94, cut to 145 or 0x91.
    constexpr QRgb palette[] = {0xFFE17076, 0xFFFAA774, 0xFFA695E7, 0xFF7BC862, 0xFF6EC9CB, 0xFF65AADD, 0xFFEE7AAE};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString name = u8(row.name);
        EXPECT_EQ(Vyl::avatarInitial(name), u8(row.initial));
        const auto colours = Vyl::avatarGradient(name);
        // Rows without a known index still have to land on some palette entry, which the check
        // after this block covers.
        if (row.index >= 0) {
            EXPECT_EQ(colours[1].rgba(), palette[row.index]);
        }
        EXPECT_NE(std::find(std::begin(palette), std::end(palette), colours[1].rgba()), std::end(palette));
    }
    // The top colour is the base moved 18 % of the way towards white.
    EXPECT_EQ(Vyl::avatarGradient(QStringLiteral("abc"))[0].rgba(), 0xFFF191BCu);
    // The hash wraps at 2^31 and never turns negative, however long the name.
    const QRgb base = Vyl::avatarGradient(QString(5000, QChar(0xFFFF)))[1].rgba();
    EXPECT_NE(std::find(std::begin(palette), std::end(palette), base), std::end(palette));
}

TEST_F(AvatarFixture, PictureNeedsBothSessionAndFileId) {
    struct Row {
        bool withSession;
        std::optional<QString> fileId;
        bool picture;
    };
    // A null QString counts as no file, just like an absent optional; only the last row has both a
    // session and a usable id.
    const Row rows[] = {
        {false, std::nullopt, false},
        {false, QStringLiteral("f1"), false},
        {true, std::nullopt, false},
        {true, QString(), false},
        {true, QStringLiteral("f1"), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.withSession << " " << row.fileId.value_or("<none>").toStdString());
        ZunoAvatar avatar({.name = QStringLiteral("Anna"),
                           .radius = 22,
                           .session = row.withSession ? session.get() : nullptr,
                           .avatarFileId = row.fileId});
        // Checked through the accessor and through the child list, so a group avatar that is
        // reported but not parented, or the reverse, fails.
        EXPECT_EQ(avatar.groupAvatar() != nullptr, row.picture);
        EXPECT_EQ(avatar.findChild<GroupAvatar*>() != nullptr, row.picture);
        // Twice the radius, whichever of the two forms is shown.
        EXPECT_EQ(avatar.sizeHint(), QSize(44, 44));
        EXPECT_FALSE(avatar.hasPicture());
    }

    // New values switch between the two; the group avatar follows the radius.
    ZunoAvatar avatar({.name = QStringLiteral("Anna"), .radius = 20, .session = session.get()});
    EXPECT_EQ(avatar.groupAvatar(), nullptr);
    avatar.setOptions({.name = QStringLiteral("Anna"), .radius = 26, .session = session.get(),
                       .avatarFileId = QStringLiteral("f1")});
    ASSERT_NE(avatar.groupAvatar(), nullptr);
    EXPECT_EQ(avatar.groupAvatar()->sizeHint(), QSize(52, 52));
    avatar.setOptions({.name = QStringLiteral("Anna"), .radius = 26, .session = session.get(),
                       .avatarFileId = QString()});
    EXPECT_EQ(avatar.groupAvatar(), nullptr);
    // No events run after setOptions(), so a child merely scheduled with deleteLater() would still
    // be found here. The group avatar has to be gone at once.
    EXPECT_TRUE(avatar.findChildren<GroupAvatar*>().isEmpty());
}

// ---- the session's side ------------------------------------------------------------------------

TEST_F(AvatarFixture, FetchAnswersFromTheCacheElseDownloadsOnlyOnline) {
    // Offline without a media pipeline.
    EXPECT_EQ(failureOf(session->fetchAvatarBytes(QStringLiteral("f1"))), QStringLiteral("нет соединения"));

    session->setAvatarSource(&source);
    source.cache[QStringLiteral("cached")] = QByteArray("cached bytes");
    // The cache answers offline too; anything else needs the connection.
    EXPECT_EQ(runTask(session->fetchAvatarBytes(QStringLiteral("cached"))), QByteArray("cached bytes"));
    EXPECT_EQ(failureOf(session->fetchAvatarBytes(QStringLiteral("f1"))), QStringLiteral("нет соединения"));
    // Both offline requests, the cached one and the refused one, ended before a download was asked
    // for.
    EXPECT_TRUE(source.downloads.isEmpty());

    goOnline();
    // A QCoro task starts running when it is called, so the download has already reached the
    // source before anyone awaits it. The next check relies on that.
    auto download = session->fetchAvatarBytes(QStringLiteral("f1"));
    EXPECT_EQ(source.downloads, QStringList{QStringLiteral("f1")});
    // Answered before runTask(), which would otherwise wait for a download that nothing completes.
    source.answer(QStringLiteral("f1"), QByteArray("downloaded"));
    EXPECT_EQ(runTask(std::move(download)), QByteArray("downloaded"));
    // Download failures reach the caller as they are.
    auto failing = session->fetchAvatarBytes(QStringLiteral("gone"));
    source.fail(QStringLiteral("gone"));
    EXPECT_EQ(failureOf(std::move(failing)), QStringLiteral("not found"));

    // Online without a media pipeline: a failure of its own.
    session->setAvatarSource(nullptr);
    // Needs the online state from above: at the start of the test both the connection and the
    // source were missing, and the missing connection was the one reported.
    EXPECT_THROW(runTask(session->fetchAvatarBytes(QStringLiteral("f1"))), NoAvatarSourceError);
}

// ---- loading the picture -----------------------------------------------------------------------

TEST_F(AvatarFixture, OfflineLoadRetriesAfterTwoFourAndEightSecondsThenStops) {
    session->setAvatarSource(&source); // counts the attempts: its cache is asked each time
    GroupAvatar avatar({.session = session.get(), .avatarFileId = QStringLiteral("f1"), .name = QStringLiteral("Team")});
    processQueuedEvents();
    // The first attempt starts with the widget itself. It misses the cache and then fails for lack
    // of a connection, which counts as failure one.
    EXPECT_EQ(source.cacheAsks, 1);
    EXPECT_EQ(avatar.failures(), 1);

    // Times are relative to the step before, while attempts are totals since the widget was made.
    struct Step {
        qint64 advanceMs;
        int attempts;
        bool retryPending;
    };
    // Each wait is tested one millisecond short and then on the dot. Attempts therefore fall at 0,
    // 2000, 6000 and 14000 ms, and the last row shows that ten more minutes bring no fifth.
    const Step steps[] = {
        {1999, 1, true}, {1, 2, true},  // 2 s after the first failure
        {3999, 2, true}, {1, 3, true},  // 4 s after the second
        {7999, 3, true}, {1, 4, false}, // 8 s after the third; the fourth failure gives up
        {600'000, 4, false},
    };
    for (const Step& step : steps) {
        clock->advance(step.advanceMs);
        // Advancing the manual clock makes the retry due; the queued work it causes has to run
        // before the counters are read.
        processQueuedEvents();
        SCOPED_TRACE(testing::Message() << "at " << clock->monotonicMs() << " ms");
        EXPECT_EQ(source.cacheAsks, step.attempts);
        EXPECT_EQ(avatar.retryPending(), step.retryPending);
    }
    EXPECT_EQ(avatar.failures(), 4);
    EXPECT_FALSE(avatar.hasPicture());

    // Other values for the same file change nothing; a new file starts a fresh cycle.
    avatar.setOptions({.session = session.get(), .avatarFileId = QStringLiteral("f1"), .name = QStringLiteral("Team 2"),
                       .radius = 30});
    // The cycle that gave up is not revived by a new name or radius.
    EXPECT_EQ(source.cacheAsks, 4);
    EXPECT_EQ(avatar.sizeHint(), QSize(60, 60));
    const qint64 before = avatar.generation();
    avatar.setOptions({.session = session.get(), .avatarFileId = QStringLiteral("f2"), .name = QStringLiteral("Team 2")});
    processQueuedEvents();
    EXPECT_EQ(source.cacheAsks, 5);
    // One step for the new file and none for the earlier change of name and radius, because before
    // was read after that change.
    EXPECT_EQ(avatar.generation(), before + 1);
    EXPECT_EQ(avatar.failures(), 1);
    EXPECT_TRUE(avatar.retryPending());
    // The wait is back to 2 s for the new file, not continued from the 8 s reached with the old
    // one.
    clock->advance(2000);
    processQueuedEvents();
    EXPECT_EQ(source.cacheAsks, 6);
}

TEST_F(AvatarFixture, PendingRetryGoesWithANewFileOrTheWidget) {
    session->setAvatarSource(&source);
    auto avatar = std::make_unique<GroupAvatar>(
        GroupAvatar::Options{.session = session.get(), .avatarFileId = QStringLiteral("f1"), .name = QStringLiteral("Team")});
    processQueuedEvents();
    ASSERT_TRUE(avatar->retryPending());
    // In the cache before the switch, so the new file loads although the session is offline.
    source.cache[QStringLiteral("f2")] = solid({40, 40}, Qt::green);
    avatar->setOptions({.session = session.get(), .avatarFileId = QStringLiteral("f2"), .name = QStringLiteral("Team")});
    // Checked before events run: the old file's retry is cancelled by the switch itself.
    EXPECT_FALSE(avatar->retryPending());
    ASSERT_TRUE(waitUntil([&] { return avatar->hasPicture(); }));
    int asks = source.cacheAsks;
    // Longer than the whole 14 s retry cycle, so any timer left from the old file would have fired
    // and raised the count.
    clock->advance(60'000);
    processQueuedEvents();
    EXPECT_EQ(source.cacheAsks, asks);

    avatar->setOptions({.session = session.get(), .avatarFileId = QStringLiteral("f3"), .name = QStringLiteral("Team")});
    EXPECT_FALSE(avatar->hasPicture()); // the old picture goes at once
    // Again no events in between: the cache miss and the offline failure are both over before
    // setOptions() returns. The assertion makes sure there is a live retry for the destruction
    // below to cancel.
    ASSERT_TRUE(avatar->retryPending());
    asks = source.cacheAsks;
    avatar.reset();
    clock->advance(60'000);
    processQueuedEvents();
    EXPECT_EQ(source.cacheAsks, asks);
}

TEST_F(AvatarFixture, LateResultOfAReplacedFileIsDropped) {
    session->setAvatarSource(&source);
    goOnline();
    // Name and radius stay the same for each file, so the placeholder looks the same throughout
    // and pixels can be compared across switches.
    auto options = [this](const char* fileId) {
        return ZunoAvatar::Options{.name = QStringLiteral("Team"), .radius = 20, .session = session.get(),
                                   .avatarFileId = QString::fromLatin1(fileId)};
    };
    ZunoAvatar avatar(options("old"));
    // Nothing lays this widget out, so it gets its proper size by hand before its centre is
    // sampled.
    avatar.resize(avatar.sizeHint());
    const QColor placeholder = centreOf(&avatar);
    EXPECT_EQ(source.downloads, QStringList{QStringLiteral("old")});

    avatar.setOptions(options("new"));
    EXPECT_EQ(source.downloads.size(), 2);
    // The old file answers first: still the placeholder.
    source.answer(QStringLiteral("old"), solid({64, 64}, Qt::blue));
    // Lets a decode of the stale bytes finish and report back. Without this the checks below could
    // pass merely because the late picture had not arrived yet.
    testsupport::finishWorkerJobs();
    EXPECT_FALSE(avatar.hasPicture());
    // Compared exactly, not with near(), as the same placeholder has to be painted again.
    EXPECT_EQ(centreOf(&avatar), placeholder);
    source.answer(QStringLiteral("new"), solid({64, 64}, Qt::red));
    ASSERT_TRUE(waitUntil([&] { return avatar.hasPicture(); }));
    EXPECT_TRUE(near(centreOf(&avatar), Qt::red));

    // The old file answers last: the picture stays the new one's.
    avatar.setOptions(options("old2"));
    EXPECT_FALSE(avatar.hasPicture());
    avatar.setOptions(options("new2"));
    source.answer(QStringLiteral("new2"), solid({64, 64}, Qt::green));
    ASSERT_TRUE(waitUntil([&] { return avatar.hasPicture(); }));
    source.answer(QStringLiteral("old2"), solid({64, 64}, Qt::blue));
    testsupport::finishWorkerJobs();
    EXPECT_TRUE(near(centreOf(&avatar), Qt::green));
    // old, new, old2 and new2: one download each, with none repeated because of a dropped result.
    EXPECT_EQ(source.downloads.size(), 4);
}

TEST_F(AvatarFixture, PictureCoversTheCircle) {
    session->setAvatarSource(&source);
    // Wide: red left and right, blue in the middle square.
    QImage wide(300, 100, QImage::Format_RGB32);
    wide.fill(Qt::red);
    // The temporary painter ends with this statement, so the image is no longer being painted on
    // when it is encoded.
    QPainter(&wide).fillRect(100, 0, 100, 100, Qt::blue);
    source.cache[QStringLiteral("wide")] = encoded(wide, "png");
    GroupAvatar avatar({.session = session.get(), .avatarFileId = QStringLiteral("wide"), .name = QStringLiteral("Wide"), .radius = 30});
    avatar.resize(avatar.sizeHint());
    ASSERT_TRUE(waitUntil([&] { return avatar.hasPicture(); }));
    // Covering a 60-pixel circle scales 300 x 100 to 180 x 60, and the centred crop keeps x from
    // 60 to 120, exactly the blue square. The points below sit at the centre and a few pixels
    // inside the rim on all four sides.
    const QImage shot = avatar.grab().toImage();
    // The middle square fills the circle edge to edge, and nothing of the sides shows.
    for (const QPoint at : {QPoint(30, 30), QPoint(4, 30), QPoint(55, 30), QPoint(30, 3), QPoint(30, 56)})
        EXPECT_TRUE(near(shot.pixelColor(at), Qt::blue)) << at.x() << "," << at.y();
    // About 41 pixels from the centre and so outside the radius of 30: the picture is clipped to
    // the circle instead of filling the square.
    EXPECT_FALSE(near(shot.pixelColor(1, 1), Qt::blue));
    EXPECT_FALSE(avatar.retryPending());
}

TEST_F(AvatarFixture, BytesThatDoNotDecodeLeaveThePlaceholderWithoutRetry) {
    session->setAvatarSource(&source);
    source.cache[QStringLiteral("junk")] = QByteArray("definitely not a picture");
    source.cache[QStringLiteral("huge")] = pngClaiming({20000, 20000});
    for (const char* id : {"junk", "huge"}) {
        SCOPED_TRACE(id);
        GroupAvatar avatar({.session = session.get(), .avatarFileId = QString::fromLatin1(id), .name = QStringLiteral("Team")});
        testsupport::finishWorkerJobs(); // the decode
        EXPECT_FALSE(avatar.hasPicture());
        // The bytes did arrive, so this is no failed load. Failures count fetches, and fetching
        // the same bytes again would not make them decode.
        EXPECT_EQ(avatar.failures(), 0);
        EXPECT_FALSE(avatar.retryPending());
    }
}

// ---- compression for upload ------------------------------------------------------------------

TEST(AvatarCompression, ShrinksToAtMost512AndAlwaysWritesJpeg) {
    struct Row {
        QSize in;
        const char* format;
        QSize out;
    };
    // The expected sizes scale both sides by 512 / longer side when that side exceeds 512, round
    // to the nearest pixel and keep at least 1. For 4000 x 1000 the short side is 1000 * 512 /
    // 4000 = 128; for 3000 x 2 it is 0.34, raised to 1.
    const Row rows[] = {
        {{4000, 1000}, "png", {512, 128}},
        {{1000, 4000}, "jpeg", {128, 512}},
        {{300, 200}, "jpeg", {300, 200}}, // small enough: only encoded again
        {{120, 90}, "png", {120, 90}},    // a small PNG still comes back as JPEG
        {{512, 512}, "png", {512, 512}},
        {{513, 513}, "png", {512, 512}},
        {{1, 3000}, "png", {1, 512}},     // the short side never drops below 1
        {{3000, 2}, "png", {512, 1}},
        {{1000, 999}, "png", {512, 511}}, // 511.49 rounds down
        {{1000, 3}, "png", {512, 2}},     // 1.536 rounds up
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.in.width() << "x" << row.in.height() << " " << row.format);
        const QByteArray out = runTask(compressAvatarBytes(solid(row.in, QColor(90, 140, 200), row.format)));
        const Decoded decoded = inspect(out);
        // The format is detected from the bytes themselves, so this shows what was really written.
        EXPECT_EQ(decoded.format, "jpeg");
        EXPECT_EQ(decoded.size, row.out);
    }
}

TEST(AvatarCompression, AveragesTheColumnsItMerges) {
    // One white column in every four: averaged, a dark grey; picked, black or white.
    QImage stripes(2048, 64, QImage::Format_RGB32);
    // The width shrinks by exactly four, so every output pixel merges one white and three black
    // columns: 255 / 4 is about 64. The margin of 16 below leaves room for JPEG loss, yet excludes
    // both pure colours.
    for (int x = 0; x < stripes.width(); ++x)
        for (int y = 0; y < stripes.height(); ++y)
            stripes.setPixel(x, y, x % 4 == 0 ? 0xFFFFFFFF : 0xFF000000);
    const QImage image = QImage::fromData(runTask(compressAvatarBytes(encoded(stripes, "png"))));
    // Fatal, because the sample points below lie inside the picture only if it has this size.
    ASSERT_EQ(image.size(), QSize(512, 16));
    for (const QPoint at : {QPoint(10, 8), QPoint(255, 3), QPoint(500, 12)})
        EXPECT_NEAR(qGray(image.pixel(at)), 64, 16) << at.x() << "," << at.y();
}

TEST(AvatarCompression, DropsMetadataButKeepsThePictureUpright) {
    // 40 × 20 as stored, tagged "turn 90° clockwise", with a comment.
    QImage stored(40, 20, QImage::Format_RGB32);
    stored.fill(Qt::white);
    const QByteArray jpeg = encoded(stored, "jpeg", 90);
    // Both segments go directly behind the two-byte start marker, and the rest of the file follows
    // unchanged. Orientation 6 asks the viewer for a quarter turn clockwise.
    const QByteArray tagged = jpeg.left(2) + segment(0xE1, exifOrientation(6)) +
                              segment(0xFE, QByteArray("shot at 55.75N 37.61E")) + jpeg.mid(2);
    ASSERT_EQ(inspect(tagged).size, QSize(40, 20));
    const auto taggedSegments = jpegSegments(tagged);
    // Proves that the input really carries the tag. Otherwise the later check for a missing APP1
    // would pass without showing anything.
    ASSERT_TRUE(std::any_of(taggedSegments.begin(), taggedSegments.end(),
                            [](const auto& s) { return s.first == 0xE1 && s.second.startsWith("Exif"); }));

    const QByteArray out = runTask(compressAvatarBytes(tagged));
    // inspect() ignores orientation tags, so the swapped sides mean that the turn was applied to
    // the pixels themselves.
    EXPECT_EQ(inspect(out).size, QSize(20, 40));
    const auto segments = jpegSegments(out);
    ASSERT_FALSE(segments.empty());
    // The walk reached the scan, so the loop below sees every segment in front of it and not just
    // the first few.
    EXPECT_EQ(segments.back().first, 0xDA);
    for (const auto& [marker, payload] : segments) {
        EXPECT_NE(marker, 0xE1) << "APP1 left in";
        EXPECT_FALSE(payload.contains("55.75N")) << "marker " << int(marker);
    }

    // Transparent parts become white, not black.
    QImage clear(50, 50, QImage::Format_ARGB32);
    // Qt::transparent is black with zero alpha. JPEG has no alpha, so simply dropping it would
    // leave black; the picture has to be laid over white first.
    clear.fill(Qt::transparent);
    const QImage flat = QImage::fromData(runTask(compressAvatarBytes(encoded(clear, "png"))));
    EXPECT_GT(qGray(flat.pixel(25, 25)), 245);
}

TEST(AvatarCompression, TheDecodeLimitIsOneForAvatarsAndThumbnailsWhicheverRanLast) {
    // Qt keeps a single limit for every reader in the process.
    const QByteArray picture = solid({64, 48}, Qt::gray, "png");
    // Avatar, thumbnail, avatar again: if either decoder set a different limit, or relied on the
    // one left by the other, one of these checks would fail.
    EXPECT_FALSE(decodeAvatarImage(picture).image.isNull());
    EXPECT_EQ(QImageReader::allocationLimit(), kDecodeAllocationLimitMb);
    ASSERT_TRUE(imageThumbSync(picture));
    EXPECT_EQ(QImageReader::allocationLimit(), kDecodeAllocationLimitMb);
    EXPECT_FALSE(decodeAvatarImage(picture).image.isNull());
    EXPECT_EQ(QImageReader::allocationLimit(), kDecodeAllocationLimitMb);
    // Room for the largest avatar the header check lets through.
    EXPECT_GE(qint64(kDecodeAllocationLimitMb) * 1024 * 1024, kAvatarMaxPixels * 4);
}

TEST(AvatarCompression, GivesBackWhatItCannotDecode) {
    testsupport::LogCapture log;
    // Starts with a valid PNG signature, so it gets past format detection and fails only when its
    // contents are read.
    const QByteArray garbage("\x89PNG\r\n\x1a\n this is no picture at all");
    // Three inputs without a readable size, then three with a valid header and too large a claim.
    // 100 x 16385 has only about 1.6 million pixels, so it is refused for its side and not for its
    // area.
    const QByteArray rows[] = {QByteArray(),
                               QByteArray("plain text"),
                               garbage,
                               pngClaiming({20000, 20000}),
                               pngClaiming({100, 16385}),
                               jpegClaiming({60000, 60000})};
    for (const QByteArray& bytes : rows) {
        SCOPED_TRACE(bytes.left(16).toHex().toStdString());
        // The caller gets its input back byte for byte instead of an error; empty input stays
        // empty.
        EXPECT_EQ(runTask(compressAvatarBytes(bytes)), bytes);
    }
    // The oversized ones were turned away by their headers, before any decoding.
    const QString lines = log.all();
    // Exactly the three oversized headers are logged; the undecodable rest does not produce this
    // message.
    EXPECT_EQ(lines.count(QStringLiteral("zuno.media: picture of")), 3) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("20000 x 20000"))) << lines.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("60000 x 60000"))) << lines.toStdString();
    EXPECT_EQ(decodeAvatarImage(pngClaiming({20000, 20000})).refused, QSize(20000, 20000));
    // At the limit it still decodes: a side of exactly 16384.
    EXPECT_EQ(inspect(runTask(compressAvatarBytes(solid({16384, 4}, Qt::gray)))).size, QSize(512, 1));
}

// ---- rendered for looking at -------------------------------------------------------------------

namespace {

QByteArray portrait() {
    // A new QImage has undefined pixels; the gradient below covers the full rectangle, so none of
    // them show.
    QImage image(240, 320, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient sky(0, 0, 0, 320);
    sky.setColorAt(0, QColor(0x7F, 0xB8, 0xE8));
    sky.setColorAt(1, QColor(0x2E, 0x5C, 0x8A));
    p.fillRect(image.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC0, 0x39, 0x2B));
    // Centred ten pixels below the bottom edge, so only the upper part of the ellipse appears.
    p.drawEllipse(QPointF(120, 330), 110, 90);
    p.setBrush(QColor(0xF2, 0xC4, 0x9B));
    p.drawEllipse(QPointF(120, 150), 56, 68);
    p.setBrush(QColor(0x3B, 0x2A, 0x20));
    // Qt counts angles in sixteenths of a degree, so 180 * 16 is half a turn and the chord is the
    // upper half of the ellipse.
    p.drawChord(QRectF(60, 78, 120, 100), 0, 180 * 16);
    // Painting has to end before the image is encoded.
    p.end();
    return encoded(image, "jpeg", 90);
}

// Adds the brightness parameter to the session fixture. Theme and animation policy are
// process-wide, so TearDown() puts both back for the tests that follow.
struct AvatarRender : AvatarFixture, ::testing::WithParamInterface<kit::Brightness> {
    // Copied when the fixture is constructed, which is before SetUp() replaces the theme.
    kit::Theme before = kit::theme();
    void SetUp() override {
        // With animations reported as off, the rendered rows do not depend on how far a transition
        // had got.
        kit::AnimationPolicy::setSource([] { return false; });
        kit::applyTheme(kit::buildTheme(GetParam(), QColor(kit::colors::defaultAccent)));
    }
    void TearDown() override {
        kit::AnimationPolicy::setSource({});
        kit::applyTheme(before);
    }
};

// A null icon or file id turns into an absent option when the row is built.
struct Shown {
    const char* name;
    const char* icon = nullptr;
    const char* fileId = nullptr;
};

} // namespace

TEST_P(AvatarRender, RowsOfAvatars) {
    session->setAvatarSource(&source); // offline: only cached pictures arrive
    source.cache[QStringLiteral("portrait")] = portrait();
    source.cache[QStringLiteral("wide")] = solid({600, 200}, QColor(0x43, 0xA0, 0x47));
    const std::vector<Shown> letters = {
        {"Anna"}, {"  anna"}, {"Борис Петров"}, {"\U0001F469\u200D\U0001F469\u200D\U0001F467 Family"}, {""},
        {"<b>x</b><img src=x>"}, {"Design team", "group"}, {"News", "campaign"}, {"Saved", "bookmark"},
    };
    // "missing" is not in the cache, so offline it fails to load and the row shows what stands in
    // for a picture, with and without an icon.
    const std::vector<Shown> pictures = {
        {"Anna", nullptr, "portrait"}, {"Wide", nullptr, "wide"}, {"Группа", nullptr, "missing"},
        {"Offline channel", "campaign", "missing"},
    };
    const std::vector<Shown> large = {
        {"Anna"}, {"Design team", "group"}, {"Anna", nullptr, "portrait"}, {"Группа", nullptr, "missing"},
        {"Offline channel", "campaign", "missing"},
    };
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("avatarRows"));
    page->setAutoFillBackground(true);
    auto* rows = new QVBoxLayout(page);
    rows->setContentsMargins(24, 24, 24, 24);
    rows->setSpacing(12);
    // Borrowed pointers: the avatars belong to the page and are valid until it is deleted.
    std::vector<ZunoAvatar*> all;
    int expectedPictures = 0;
    auto addRow = [&](qreal radius, const std::vector<Shown>& items) {
        auto* line = new QHBoxLayout;
        line->setSpacing(14);
        auto* label = kit::makeLabel(QStringLiteral("r %1").arg(radius), kit::TextStyle::labelMedium,
                                     kit::ColorRole::onSurfaceVariant);
        label->setFixedWidth(36);
        line->addWidget(label);
        for (const Shown& item : items) {
            std::optional<QString> fileId;
            if (item.fileId)
                fileId = QString::fromLatin1(item.fileId);
            std::optional<QString> icon;
            if (item.icon)
                icon = QString::fromLatin1(item.icon);
            auto* avatar = new ZunoAvatar(
                {.name = u8(item.name), .radius = radius, .session = session.get(), .avatarFileId = fileId, .icon = icon});
            line->addWidget(avatar);
            all.push_back(avatar);
            // Only ids in the cache can arrive offline. Two pictures at each of four radii and one
            // in the large row make nine.
            if (fileId && source.cache.count(*fileId))
                ++expectedPictures;
        }
        line->addStretch(1);
        // The avatars sit in a layout without a parent until now; joining the page's layout makes
        // them children of the page.
        rows->addLayout(line);
    };
    for (const qreal radius : {12.0, 16.0, 22.0, 26.0}) {
        addRow(radius, letters);
        addRow(radius, pictures);
    }
    addRow(52, large);
    rows->addStretch(1);
    page->show();
    // Waits for the exact number, as the pictures are decoded asynchronously and rendering too
    // early would catch placeholders.
    ASSERT_TRUE(waitUntil([&] {
        return std::count_if(all.begin(), all.end(), [](auto* a) { return a->hasPicture(); }) == expectedPictures;
    }));
    for (const QSize size : {QSize(1280, 720), QSize(800, 600)}) {
        page->resize(size);
        // Lets the layouts react to the new size before any geometry is read.
        QApplication::processEvents();
        for (ZunoAvatar* avatar : all) {
            // The layout may neither stretch nor squeeze an avatar, since a circle needs both
            // sides at twice the radius.
            EXPECT_EQ(avatar->size(), avatar->sizeHint());
            EXPECT_TRUE(page->rect().contains(avatar->geometry())) << size.width();
            if (avatar->groupAvatar()) {
                // A child's geometry is in its parent's coordinates, so filling the avatar
                // completely means equality with rect(), which starts at 0, 0.
                EXPECT_EQ(avatar->groupAvatar()->geometry(), avatar->rect());
            }
        }
    }
    testsupport::renderPngSizes(page, GetParam() == kit::Brightness::light ? QStringLiteral("avatars_light")
                                                                            : QStringLiteral("avatars_dark"));
    // The avatars hold the session's pointer, so the page goes here, before the fixture's
    // destructor ends the session.
    delete page;
}

INSTANTIATE_TEST_SUITE_P(Brightness, AvatarRender, ::testing::Values(kit::Brightness::light, kit::Brightness::dark));
