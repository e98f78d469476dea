#pragma once

#include <QString>
#include <QStringList>

// The options file of the data folder is never started from nothing if an installation or an
// older version left one to start from: the first start copies it, byte for byte.

enum class OptionsMigrationOutcome {
    AlreadyPresent, // the data folder holds options.xml; nothing was read
    Copied,         // copied from `source`
    CreatedMinimal, // no source was readable: a root element with an empty "Program"
    Failed,         // not even a minimal file could be written; see errorText
};

struct OptionsMigration
{
    OptionsMigrationOutcome outcome = OptionsMigrationOutcome::Failed;
    QString source;    // the copied file, for Copied
    QString errorText; // German, for Failed
};

// Where a start looks for an options file to copy, in this order. Linux: "Velmaro/options.xml"
// in each folder of XDG_CONFIG_DIRS (by default /etc/xdg), then share/velmaro/options.xml of
// the installation the program runs from. Windows: the user's roaming application data
// folder + "Velmaro/options.xml", then options.xml beside the program.
QStringList optionsMigrationSources();

// When the data folder has no options.xml, copies the first of `sources` that can be read
// into it (never over a file that appeared meanwhile, readable by its owner only), or creates
// the minimal file when none can be read. Never throws.
OptionsMigration migrateOptionsFile(const QStringList &sources);

// migrateOptionsFile(optionsMigrationSources()): the one-time migration at every start.
OptionsMigration doSpecialUpdate();
