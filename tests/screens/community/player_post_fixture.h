#pragma once

// A post fixture whose sound output and desktop only record what they were
// asked to play and open.
#include "post_fixture.h"

#include "media/chat_audio_player.h"
#include "ui/media/document_open.h"

namespace communitytest {

// Sound output that plays nothing but says what it was given.
class RecordingEngine final : public zuno::AudioEngine {
public:
    explicit RecordingEngine(QStringList& played) : _played(played) {}
    QCoro::Task<> play(zuno::MediaRef ref) override {
        _played << ref.path();
        Q_EMIT duration(std::chrono::seconds(3));
        Q_EMIT playing(true);
        co_return;
    }
    QCoro::Task<> pause() override {
        Q_EMIT playing(false);
        co_return;
    }
    QCoro::Task<> resume() override {
        Q_EMIT playing(true);
        co_return;
    }
    QCoro::Task<> seek(std::chrono::microseconds) override { co_return; }
    QCoro::Task<> setRate(double) override { co_return; }
    void dispose() override {}

private:
    QStringList& _played;
};

// Opens nothing, keeps the paths it was asked to open.
class RecordedDocuments final : public zuno::DocumentSystem {
public:
    bool openFile(const QString& path, const std::optional<QString>&) override {
        opened << path;
        return true;
    }
    bool showInFolder(const QString&) override { return true; }
    QCoro::Task<std::optional<QString>> chooseSavePath(QWidget*, QString) override { co_return std::nullopt; }
    QStringList opened;
};

class PlayerPostFixture : public PostFixture {
protected:
    PlayerPostFixture() {
        zuno::ChatAudioPlayer::setEngineFactory([this]() -> QCoro::Task<std::unique_ptr<zuno::AudioEngine>> {
            co_return std::make_unique<RecordingEngine>(played);
        });
        zuno::DocumentSystem::setInstance(&desktop);
    }
    ~PlayerPostFixture() override {
        nav.reset();
        if (session)
            testsupport::runTask(zuno::ChatAudioPlayer::shutdownSession(*session));
        zuno::DocumentSystem::setInstance(nullptr);
        zuno::ChatAudioPlayer::setEngineFactory({});
    }

    QStringList played;
    RecordedDocuments desktop;
};

} // namespace communitytest
