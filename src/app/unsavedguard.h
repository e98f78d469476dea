#pragma once

#include <QString>

#include <functional>

class QWidget;

// Whether the declarations shown are held in no file: fetched from the server, or a file added
// to others, since the window last showed exactly what a file holds. Before such declarations
// would be dropped (closing, opening a file, a new retrieval) the user is asked.
class UnsavedGuard
{
public:
    static QString question();

    void markUnsaved() { set(true); }
    void markSaved() { set(false); }
    // Told after every mark, so the window title can show the state.
    void setOnChange(std::function<void()> onChange) { m_onChange = std::move(onChange); }
    bool unsaved() const { return m_unsaved; }

    // Asks when something unsaved is shown (`holdsDeclarations`): Ja runs `save`, which is true
    // once the file is written; Nein drops them; Abbrechen keeps them. True when the caller may
    // go on and drop what is shown.
    bool confirmDrop(QWidget *parent, bool holdsDeclarations, const std::function<bool()> &save);

private:
    void set(bool unsaved)
    {
        m_unsaved = unsaved;
        if (m_onChange)
            m_onChange();
    }
    bool m_unsaved = false;
    std::function<void()> m_onChange;
};
