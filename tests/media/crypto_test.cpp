#include "media/crypto.h"

#include "media_files.h"
#include "support/run_task.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <utility>

namespace {

using testsupport::failureText;
using testsupport::runTask;
using zuno::MediaCrypto;
namespace blob = zuno::blob;

QByteArray randomBytes(qint64 n) {
    std::vector<quint32> words(size_t(n / 4 + 1));
    QRandomGenerator::global()->fillRange(words.data(), qsizetype(words.size()));
    return QByteArray(reinterpret_cast<const char*>(words.data()), n);
}

QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

using mediatest::readFile;
using mediatest::writeFile;

// Whether a decryption fails the way a damaged blob must: authentication, nothing returned.
bool authenticationFails(QCoro::Task<QByteArray> task) {
    try {
        runTask(std::move(task));
    } catch (const zuno::MediaAuthenticationError&) {
        return true;
    }
    return false;
}

// Around the one-byte blob, the stream's 1 MiB slices and its progress chunks.
const qint64 kSizes[] = {1, 28, 29, qint64(1) << 20, (qint64(1) << 20) + 1, blob::kStreamChunkBytes, blob::kStreamChunkBytes + 1, 3 * blob::kStreamChunkBytes - 7};

TEST(MediaCrypto, InMemoryRoundTripsAtTheBoundaries) {
    for (qint64 n : kSizes) {
        const QByteArray plain = randomBytes(n);
        const zuno::EncryptedMedia sealed = runTask(MediaCrypto::encrypt(plain));
        EXPECT_EQ(sealed.blob.size(), n + 28) << n;
        EXPECT_EQ(sealed.keyB64.size(), 44) << n;
        EXPECT_EQ(QByteArray::fromBase64(sealed.keyB64.toLatin1()).size(), 32) << n;
        EXPECT_EQ(runTask(MediaCrypto::decrypt(sealed.blob, sealed.keyB64)), plain) << n;
    }
}

// The one pass gives what hashing and then encrypting give, in the same format.
TEST(MediaCrypto, OnePassEncryptsAndHashesAtTheBoundaries) {
    for (qint64 n : kSizes) {
        const QByteArray plain = randomBytes(n);
        const zuno::HashedMedia hashed = runTask(MediaCrypto::encryptAndHash(plain));
        EXPECT_EQ(hashed.sha256Hex, sha256(plain)) << n;
        ASSERT_EQ(hashed.media.blob.size(), n + 28) << n;
        EXPECT_EQ(hashed.media.keyB64.size(), 44) << n;
        EXPECT_EQ(runTask(MediaCrypto::decrypt(hashed.media.blob, hashed.media.keyB64)), plain) << n;
    }
    const QByteArray plain("same bytes");
    const auto a = runTask(MediaCrypto::encryptAndHash(plain));
    const auto b = runTask(MediaCrypto::encryptAndHash(plain));
    EXPECT_NE(a.media.keyB64, b.media.keyB64);
    EXPECT_NE(a.media.blob.left(12), b.media.blob.left(12));
    EXPECT_EQ(a.sha256Hex, b.sha256Hex);
}

TEST(MediaCrypto, SamePlaintextTwiceGivesDifferentBlobsAndKeys) {
    const QByteArray plain("same bytes");
    const auto a = runTask(MediaCrypto::encrypt(plain));
    const auto b = runTask(MediaCrypto::encrypt(plain));
    EXPECT_NE(a.keyB64, b.keyB64);
    EXPECT_NE(a.blob.left(12), b.blob.left(12));
    EXPECT_NE(a.blob, b.blob);
}

TEST(MediaCrypto, EmptyPlaintextIsRefused) {
    EXPECT_EQ(failureText(MediaCrypto::encrypt(QByteArray())), "the file is empty");
    EXPECT_EQ(failureText(MediaCrypto::encryptAndHash(QByteArray())), "the file is empty");
    QTemporaryDir dir;
    const QString src = dir.filePath("empty"), dst = dir.filePath("blob");
    writeFile(src, {});
    EXPECT_EQ(failureText(MediaCrypto::encryptFile(src, dst)), "the file is empty");
    EXPECT_FALSE(QFile::exists(dst));
}

TEST(MediaCrypto, EveryDamagedByteFailsAuthentication) {
    const QByteArray plain = randomBytes(40);
    const auto sealed = runTask(MediaCrypto::encrypt(plain));
    // Nonce, ciphertext and tag: every single byte is covered.
    for (int i = 0; i < sealed.blob.size(); ++i) {
        QByteArray damaged = sealed.blob;
        damaged[i] = char(damaged[i] ^ 0x01);
        EXPECT_TRUE(authenticationFails(MediaCrypto::decrypt(damaged, sealed.keyB64))) << "byte " << i;
    }
}

TEST(MediaCrypto, WrongKeyTruncationAndBadKeysFail) {
    const auto sealed = runTask(MediaCrypto::encrypt(randomBytes(100)));
    const auto other = runTask(MediaCrypto::encrypt(randomBytes(1)));
    EXPECT_TRUE(authenticationFails(MediaCrypto::decrypt(sealed.blob, other.keyB64)));
    EXPECT_TRUE(authenticationFails(MediaCrypto::decrypt(sealed.blob.left(sealed.blob.size() - 1), sealed.keyB64)));
    EXPECT_TRUE(authenticationFails(MediaCrypto::decrypt(sealed.blob + "x", sealed.keyB64)));

    EXPECT_EQ(failureText(MediaCrypto::decrypt(sealed.blob.left(28), sealed.keyB64)), "блоб слишком короткий");
    EXPECT_EQ(failureText(MediaCrypto::decrypt(QByteArray(), sealed.keyB64)), "блоб слишком короткий");
    const QString shortKey = QString::fromLatin1(QByteArray(31, 'k').toBase64());
    const QString notBase64 = QStringLiteral("!!!!") + sealed.keyB64.mid(4);
    EXPECT_EQ(failureText(MediaCrypto::decrypt(sealed.blob, shortKey)), "invalid media key");
    EXPECT_EQ(failureText(MediaCrypto::decrypt(sealed.blob, notBase64)), "invalid media key");
}

TEST(MediaCrypto, EmptyKeyGivesTheBytesBackUnchanged) {
    for (const QByteArray& bytes : {QByteArray(), QByteArray("x"), randomBytes(28), randomBytes(1000)})
        EXPECT_EQ(runTask(MediaCrypto::decrypt(bytes, QString())), bytes);
}

TEST(MediaCrypto, Sha256IsLowerCaseHex) {
    EXPECT_EQ(runTask(MediaCrypto::sha256Hex("abc")),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(MediaCryptoStream, FilesRoundTripThroughBothFormsAtTheBoundaries) {
    QTemporaryDir dir;
    for (qint64 n : kSizes) {
        const QByteArray plain = randomBytes(n);
        const QString src = dir.filePath("src"), enc = dir.filePath("blob"), dec = dir.filePath("out");
        writeFile(src, plain);
        std::vector<std::pair<qint64, qint64>> steps;
        const zuno::EncryptedFile sealed =
            runTask(MediaCrypto::encryptFile(src, enc, [&](qint64 done, qint64 total) { steps.emplace_back(done, total); }));
        EXPECT_EQ(sealed.plainBytes, n);
        EXPECT_EQ(sealed.blobBytes, n + 28);
        EXPECT_EQ(sealed.sha256Hex, sha256(plain)) << n;
        ASSERT_FALSE(steps.empty());
        EXPECT_EQ(steps.back(), std::make_pair(n, n)) << n;
        EXPECT_EQ(qint64(steps.size()), (n + blob::kStreamChunkBytes - 1) / blob::kStreamChunkBytes) << n;

        // The streamed blob is an ordinary blob, and the stream opens an in-memory one.
        const QByteArray streamed = readFile(enc);
        ASSERT_EQ(streamed.size(), n + 28);
        EXPECT_EQ(runTask(MediaCrypto::decrypt(streamed, sealed.keyB64)), plain) << n;
        EXPECT_EQ(runTask(MediaCrypto::decryptFile(enc, sealed.keyB64, dec)), n);
        EXPECT_EQ(readFile(dec), plain) << n;

        const auto inMemory = runTask(MediaCrypto::encrypt(plain));
        writeFile(enc, inMemory.blob);
        EXPECT_EQ(runTask(MediaCrypto::decryptFile(enc, inMemory.keyB64, dec)), n);
        EXPECT_EQ(readFile(dec), plain) << n;
    }
}

TEST(MediaCryptoStream, DamagedBlobFileLeavesNoPlaintextBehind) {
    QTemporaryDir dir;
    const QByteArray plain = randomBytes(blob::kStreamChunkBytes + 100);
    const auto sealed = runTask(MediaCrypto::encrypt(plain));
    const QString enc = dir.filePath("blob"), dec = dir.filePath("out");
    const auto fails = [&](const QByteArray& blobBytes, const QString& key) {
        writeFile(enc, blobBytes);
        try {
            runTask(MediaCrypto::decryptFile(enc, key, dec));
        } catch (const zuno::MediaAuthenticationError&) {
            return !QFile::exists(dec) && QDir(dir.path()).entryList(QDir::Files) == QStringList{"blob"};
        }
        return false;
    };
    for (qint64 at : {qint64(0), qint64(20), qint64(blob::kStreamChunkBytes + 50), qint64(sealed.blob.size() - 1)}) {
        QByteArray damaged = sealed.blob;
        damaged[at] = char(damaged[at] ^ 0x80);
        EXPECT_TRUE(fails(damaged, sealed.keyB64)) << at;
    }
    EXPECT_TRUE(fails(sealed.blob.left(sealed.blob.size() - 5), sealed.keyB64));
    EXPECT_TRUE(fails(sealed.blob, runTask(MediaCrypto::encrypt("k")).keyB64));

    writeFile(enc, sealed.blob.left(28));
    EXPECT_EQ(failureText(MediaCrypto::decryptFile(enc, sealed.keyB64, dec)), "блоб слишком короткий");
    EXPECT_FALSE(QFile::exists(dec));
}

// A caller's progress handler that throws ends the stream with that failure,
// and only once every stage has let go of the files: nothing is left behind.
TEST(MediaCryptoStream, AFailingProgressHandlerLeavesNothingBehind) {
    QTemporaryDir dir;
    const QByteArray plain = randomBytes(3 * blob::kStreamChunkBytes + 5);
    const QString src = dir.filePath("src"), enc = dir.filePath("blob"), dec = dir.filePath("out");
    writeFile(src, plain);
    const auto sealed = runTask(MediaCrypto::encrypt(plain));
    writeFile(enc, sealed.blob);
    const auto throwing = [](qint64 done, qint64) {
        if (done > 0)
            throw zuno::StateError(QStringLiteral("caller gave up"));
    };
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);

    EXPECT_EQ(failureText(MediaCrypto::encryptFile(src, dir.filePath("fresh.blob"), throwing)), "caller gave up");
    EXPECT_EQ(failureText(MediaCrypto::decryptFile(enc, sealed.keyB64, dec, throwing)), "caller gave up");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), before);
}

// A source that grows while it is encrypted would give a blob of a file that
// never existed as such: the stream fails and leaves no blob.
TEST(MediaCryptoStream, ASourceThatGrowsMeanwhileFailsAndLeavesNoBlob) {
    QTemporaryDir dir;
    const QString src = dir.filePath("src"), enc = dir.filePath("blob");
    writeFile(src, randomBytes(3 * blob::kStreamChunkBytes));
    bool grown = false;
    const auto growOnce = [&](qint64, qint64) {
        if (std::exchange(grown, true))
            return;
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::Append));
        f.write("more");
    };
    EXPECT_EQ(failureText(MediaCrypto::encryptFile(src, enc, growOnce)), "media source changed while being read");
    EXPECT_TRUE(grown);
    EXPECT_FALSE(QFile::exists(enc));
}

// More streams at once than the stage threads can serve together: the later
// ones wait their turn instead of locking up, and every one comes out right.
TEST(MediaCryptoStream, ManyStreamsAtOnceAllFinish) {
    QTemporaryDir dir;
    constexpr int kStreams = 16;
    std::vector<QByteArray> plains;
    std::vector<QCoro::Task<zuno::EncryptedFile>> tasks;
    for (int i = 0; i < kStreams; ++i) {
        plains.push_back(randomBytes(3 * (qint64(1) << 20) + i));
        writeFile(dir.filePath(QString::number(i)), plains.back());
    }
    for (int i = 0; i < kStreams; ++i)
        tasks.push_back(MediaCrypto::encryptFile(dir.filePath(QString::number(i)), dir.filePath(QString::number(i) + ".blob")));
    for (int i = 0; i < kStreams; ++i) {
        const zuno::EncryptedFile sealed = runTask(std::move(tasks[size_t(i)]), std::chrono::seconds(60));
        EXPECT_EQ(sealed.sha256Hex, sha256(plains[size_t(i)])) << i;
        EXPECT_EQ(runTask(MediaCrypto::decrypt(readFile(dir.filePath(QString::number(i) + ".blob")), sealed.keyB64)),
                  plains[size_t(i)])
            << i;
    }
}

TEST(MediaCryptoStream, EventLoopKeepsTurningDuringA100MbEncryption) {
    QTemporaryDir dir;
    const QString src = dir.filePath("big"), enc = dir.filePath("big.blob");
    {
        QFile f(src);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray block = randomBytes(1 << 20);
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(f.write(block), block.size());
    }
    // A zero timer fires on every turn of the loop; the longest gap between two
    // turns is how long the loop was blocked.
    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    int ticks = 0;
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestGap = std::max(longestGap, sinceTick.restart());
        ++ticks;
    });
    QElapsedTimer whole;
    whole.start();
    sinceTick.start();
    ticker.start();
    int progressCalls = 0;
    const auto sealed = runTask(MediaCrypto::encryptFile(src, enc, [&](qint64, qint64) { ++progressCalls; }),
                                std::chrono::seconds(60));
    ticker.stop();
    const qint64 took = whole.elapsed();
    EXPECT_EQ(sealed.blobBytes, 100 * (1 << 20) + 28);
    EXPECT_EQ(progressCalls, 25);
    EXPECT_GT(ticks, 25);
    // Blocking work would leave one gap as long as the whole encryption.
    EXPECT_LT(longestGap * 4, std::max<qint64>(took, 40)) << "blocked for " << longestGap << " of " << took << " ms";
}

} // namespace
