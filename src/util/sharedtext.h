#pragma once

#include "util/recordpool.h"

#include <QAtomicInt>
#include <QString>
#include <QStringBuilder>
#include <QStringList>
#include <QStringView>

#include <string>
#include <utility>

// A text field of a record: one pointer wide where a QString takes three, and equal texts
// read from a file share one block. Readers see a `const QString &`, so code written for
// QString fields keeps working; the empty text holds no block at all.
//
// Fast path: the destructor tests for the empty text in line and drops a reference out of line
// (`drop`, never inlined, so that records with twenty fields stay small code); a reader hands
// one text out many times through `reserveRefs` and `takeReserved`, one atomic step per batch.
// - Assumes: references reserved on one thread are handed out and given back by that thread
//   alone (each reader's own text cache).
// - Kept correct by: the reference count never falls below the number of holders, so a block
//   is freed only by its last holder; without reserving, copies count one by one and give the
//   same result, only slower.
// - Measured by: BM_ParseDeclarationFile100k and BM_LoadedDeclarationBytes in bench/.
class SharedText
{
public:
    SharedText() noexcept = default;
    SharedText(const QString &text)
        : m_block(text.isEmpty() ? nullptr : new Block(text))
    {
    }
    SharedText(QString &&text)
        : m_block(text.isEmpty() ? nullptr : new Block(std::move(text)))
    {
    }
    SharedText(const SharedText &other) noexcept
        : m_block(other.m_block)
    {
        if (m_block)
            m_block->ref.ref();
    }
    SharedText(SharedText &&other) noexcept
        : m_block(std::exchange(other.m_block, nullptr))
    {
    }
    // Most fields a reader fills start empty: their destruction is one test, in line.
    ~SharedText()
    {
        if (m_block)
            drop();
    }
    SharedText &operator=(const SharedText &other) noexcept
    {
        SharedText(other).swap(*this);
        return *this;
    }
    SharedText &operator=(SharedText &&other) noexcept
    {
        SharedText(std::move(other)).swap(*this);
        return *this;
    }
    SharedText &operator=(const QString &text)
    {
        SharedText(text).swap(*this);
        return *this;
    }
    SharedText &operator=(QString &&text)
    {
        SharedText(std::move(text)).swap(*this);
        return *this;
    }
    void swap(SharedText &other) noexcept { std::swap(m_block, other.m_block); }

    // For a reader that hands one text out many times on one thread: `reserveRefs` takes n
    // references in one step, `takeReserved` hands one of them out without touching the
    // count, and `unreserveRefs` gives back those not handed out. The count never falls below
    // the number of holders, so a holder freed in between cannot free the text too early.
    void reserveRefs(int n) const noexcept
    {
        if (m_block)
            m_block->ref.fetchAndAddRelaxed(n);
    }
    SharedText takeReserved() const noexcept
    {
        SharedText text;
        text.m_block = m_block;
        return text;
    }
    void unreserveRefs(int n) const noexcept
    {
        if (m_block && n > 0)
            m_block->ref.fetchAndSubRelease(n);
    }

    const QString &str() const noexcept { return m_block ? m_block->text : emptyText(); }
    operator const QString &() const noexcept { return str(); }

    // The QString members the program calls on record fields.
    bool isEmpty() const noexcept { return !m_block; }
    qsizetype size() const noexcept { return str().size(); }
    QString left(qsizetype n) const { return str().left(n); }
    QString mid(qsizetype from, qsizetype n = -1) const { return str().mid(from, n); }
    template<typename... Args>
    bool startsWith(Args &&...args) const
    {
        return str().startsWith(std::forward<Args>(args)...);
    }
    template<typename... Args>
    QStringList split(Args &&...args) const
    {
        return str().split(std::forward<Args>(args)...);
    }
    std::string toStdString() const { return str().toStdString(); }

    friend bool operator==(const SharedText &a, const SharedText &b) noexcept
    {
        return a.m_block == b.m_block || a.str() == b.str();
    }
    friend bool operator==(const SharedText &a, const QString &b) noexcept { return a.str() == b; }
    friend bool operator==(const SharedText &a, QStringView b) noexcept { return a.str() == b; }
    friend bool operator<(const SharedText &a, const SharedText &b) noexcept
    {
        return a.str() < b.str();
    }

private:
    struct Block
    {
        explicit Block(const QString &t)
            : text(t)
        {
        }
        explicit Block(QString &&t)
            : text(std::move(t))
        {
        }
        VELMARO_RECORD_POOL(Block)

        QAtomicInt ref{1};
        PoolMark mark; // in the padding after the count
        QString text;
    };
    Q_NEVER_INLINE void drop() noexcept
    {
        if (!m_block->ref.deref())
            delete m_block;
    }
    static const QString &emptyText() noexcept
    {
        static const QString empty;
        return empty;
    }

    Block *m_block = nullptr;
};

template<>
struct QConcatenable<SharedText> : private QAbstractConcatenable
{
    using type = SharedText;
    using ConvertTo = QString;
    enum { ExactSize = true };
    static qsizetype size(const SharedText &a) { return a.size(); }
    static inline void appendTo(const SharedText &a, QChar *&out)
    {
        QConcatenable<QString>::appendTo(a.str(), out);
    }
};
