#pragma once

#include "app/userdialogs.h"
#include "desktop/shellopen.h"

#include <QDialog>
#include <QStringList>

#include <deque>
#include <functional>

// Answers every question of the program from a script and records what it was shown.
// Installed for its lifetime.
class ScriptedDialogs final : public UserDialogs
{
public:
    struct Shown
    {
        Kind kind;
        QString heading;
        QString text;
    };

    ScriptedDialogs() { setUserDialogs(this); }
    ~ScriptedDialogs() override { setUserDialogs(nullptr); }

    std::vector<Shown> messages;            // every message box, in order
    std::vector<QString> questions;         // every Ja/Nein question text
    std::deque<bool> yesNoAnswers;          // answers to questions; missing: Nein
    std::vector<QString> threeWayQuestions; // every Ja/Nein/Abbrechen question text
    std::deque<Answer> threeWayAnswers;     // missing: Nein
    std::deque<QString> fileNames;          // answers to open/save/folder choosers; missing: cancel
    std::vector<QString> startFolders;      // the folder each of those choosers started in
    std::deque<std::function<int(QDialog &)>> dialogScripts; // missing: Rejected
    std::deque<bool> printAnswers;                           // missing: cancelled
    // Run in place of the print dialog before its answer, as a person would change the
    // printer there (for instance to a PDF file of their choice).
    std::deque<std::function<void(QPrinter &)>> printScripts;
    int printDialogs = 0;
    std::vector<QString> openedDocuments; // every file handed to the system's viewer
    bool viewerAvailable = true;
    bool throughShell = false; // hand the files to the system's viewer for real
    // Show the system's print dialog for real instead of the scripts (its questions on
    // Windows still come here).
    bool realPrintDialog = false;
    // Show each message box for real as well, as the user gets it (tests close it).
    bool realMessages = false;

    void message(QWidget *parent, Kind kind, const QString &heading, const QString &text) override
    {
        messages.push_back({kind, heading, text});
        if (realMessages)
            systemMessage(parent, kind, heading, text);
    }
    bool askYesNo(QWidget *, const QString &, const QString &text) override
    {
        questions.push_back(text);
        return pop(yesNoAnswers, false);
    }
    // Recorded with the messages; shown for real with `realMessages`, else answered from
    // `folderAnswers` (missing: OK).
    bool informOfferingFolder(QWidget *parent, const QString &heading, const QString &text) override
    {
        messages.push_back({Kind::Information, heading, text});
        if (realMessages)
            return UserDialogs::informOfferingFolder(parent, heading, text);
        return pop(folderAnswers, false);
    }
    std::deque<bool> folderAnswers;
    Answer askYesNoCancel(QWidget *, const QString &, const QString &text) override
    {
        threeWayQuestions.push_back(text);
        return pop(threeWayAnswers, Answer::No);
    }
    QString openFileName(QWidget *, const QString &, const QString &,
                         const QString &startFolder) override
    {
        startFolders.push_back(startFolder);
        return pop(fileNames, QString());
    }
    QString saveFileName(QWidget *, const QString &, const QString &, const QString &,
                         const QString &startFolder) override
    {
        startFolders.push_back(startFolder);
        return pop(fileNames, QString());
    }
    QString chooseFolder(QWidget *, const QString &, const QString &startFolder) override
    {
        startFolders.push_back(startFolder);
        return pop(fileNames, QString());
    }
    int exec(QDialog &dialog) override
    {
        auto script = pop(dialogScripts, std::function<int(QDialog &)>());
        return script ? script(dialog) : int(QDialog::Rejected);
    }
    bool printDialog(QWidget *parent, QPrinter &printer, bool setupOnly) override
    {
        ++printDialogs;
        if (realPrintDialog)
            return systemPrintDialog(parent, printer, setupOnly);
        if (auto script = pop(printScripts, std::function<void(QPrinter &)>()))
            script(printer);
        return pop(printAnswers, false);
    }
    bool openDocument(const QString &fileName) override
    {
        openedDocuments.push_back(fileName);
        return throughShell ? openInShell(fileName) : viewerAvailable;
    }

private:
    template<typename T>
    static T pop(std::deque<T> &queue, T fallback)
    {
        if (queue.empty())
            return fallback;
        T value = std::move(queue.front());
        queue.pop_front();
        return value;
    }
};
