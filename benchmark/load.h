/*
 * Spawns one shell busy loop per requested thread and ends them all on destruction.
 */
#ifndef LOAD_H
#define LOAD_H

#include <QList>
#include <QProcess>

// Keeps the given number of cores busy while it lives.
class Load
{
public:
    explicit Load(int threads)
    {
        for (int i = 0; i < threads; ++i) {
            auto *p = new QProcess;
            p->start(QStringLiteral("sh"), {"-c", "while :; do :; done"});
            m_workers.append(p);
        }
    }
    ~Load()
    {
        for (QProcess *p : std::as_const(m_workers)) {
            p->kill();
            // kill() only requests termination, so this wait lets the child exit before its
            // QProcess is deleted.
            p->waitForFinished();
            delete p;
        }
    }

private:
    QList<QProcess *> m_workers;
};

#endif
