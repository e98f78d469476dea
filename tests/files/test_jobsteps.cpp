// The writers and the reader count their steps for the job of their thread, from both halves
// or pieces they work on at once, and stop on a cancel without touching the target.

#include "files/csvexport.h"
#include "files/declarationfile.h"
#include "files/xlsxexport.h"
#include "model/declarationdocument.h"
#include "samplegen/sampledata.h"
#include "support/filebytes.h"
#include "support/testutil.h"
#include "util/jobcontrol.h"

#include <QDir>
#include <QFileInfo>

#include <functional>

namespace {

// Large enough that the writers build in two halves and the reader reads in pieces at once.
constexpr int kDeclarations = 12000;

const DeclarationDocument &document()
{
    static const DeclarationDocument doc = [] {
        DeclarationDocument d;
        d.replaceWith(makeUniformBatch(kDeclarations, 2, 1));
        return d;
    }();
    return doc;
}

struct Writer
{
    const char *name;
    const char *file;
    qint64 steps; // for every declaration
    std::function<void(const QString &)> write;
};

const Writer kWriters[] = {
    {"save", "a.vrq", 1, [](const QString &f) { saveDeclarationFile(document(), f); }},
    {"csv", "a.csv", 1, [](const QString &f) { writeCsvFile(document(), f); }},
    {"xlsx", "a.xlsx", 3,
     [](const QString &f) { writeXlsxFile(allDeclarations(document()), nullptr, f); }},
};

TEST(JobSteps, WritersCountEveryDeclarationAndStopOnCancel)
{
    IsolatedHome home;
    for (const Writer &w : kWriters) {
        SCOPED_TRACE(w.name);
        const QString target = home.path(QString::fromLatin1(w.file));
        {
            JobControl job;
            const JobControl::Scope scope(&job);
            w.write(target);
            EXPECT_EQ(job.done(), w.steps * kDeclarations);
        }
        const QByteArray written = fileBytes(target);
        JobControl job;
        job.requestCancel();
        const JobControl::Scope scope(&job);
        EXPECT_THROW(w.write(target), JobCancelled);
        EXPECT_EQ(fileBytes(target), written);
        EXPECT_EQ(QDir(home.path(QString()))
                      .entryList(QDir::Files | QDir::Hidden)
                      .filter(QString::fromLatin1(w.file)),
                  QStringList{QString::fromLatin1(w.file)});
    }
    // Without a job the writers count nothing and never stop.
    EXPECT_EQ(JobControl::current(), nullptr);
}

TEST(JobSteps, ReadingCountsTheFileAndStopsOnCancel)
{
    IsolatedHome home;
    const QString file = home.path(u"gross.vrq"_qs);
    saveDeclarationFile(document(), file);
    const qint64 size = QFileInfo(file).size();
    {
        JobControl job;
        const JobControl::Scope scope(&job);
        EXPECT_EQ(int(readDeclarationFile(file).declarations.size()), kDeclarations);
        // Every declaration's bytes up to the start of the last one are counted once.
        EXPECT_GT(job.done(), size * 9 / 10);
        EXPECT_LE(job.done(), size);
    }
    JobControl job;
    job.requestCancel();
    const JobControl::Scope scope(&job);
    EXPECT_THROW(readDeclarationFile(file), JobCancelled);
}

} // namespace
