#ifndef SOUNDLOADER_H
#define SOUNDLOADER_H

#include "soundplayer.h"

#include <QString>
#include <QStringList>

#include <memory>

// The program's sound player: loads the sound module, which links the sound libraries, on a
// thread of its own the first time a sound may be wanted, and hands it every request from then
// on. The requests made while it loads are handed on, in order, once it is in; where it cannot
// be loaded, the program is silent and they are dropped.
class SoundLoader : public SoundPlayer
{
public:
    // The module in moduleFolder, or, by default, where the program's own folder puts it.
    explicit SoundLoader(const QString &moduleFolder = QString());

    // Loads the module, if not yet, at the first request (a prepare() gets the sound ready).
    void ask(SoundRequest request) override;
    std::optional<std::chrono::nanoseconds> lead() const override;
    // The requests kept to be handed on once the module is in.
    size_t waiting() const;
    void setReadyCallback(std::function<void()> ready) override;

    // Where the module is looked for, in order, for a program in programFolder.
    static QStringList moduleFiles(const QString &programFolder);

private:
    struct Loader;

    // Shared with the loading thread, which is never joined: a slow load must not hold up the
    // program's end.
    std::shared_ptr<Loader> m_loader;
};

#endif
