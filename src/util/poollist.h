#pragma once

#include "util/recordpool.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

// The lists inside declaration records and tree nodes: a few entries each, one list per
// goods item. A vector or QList takes 24 bytes plus a heap block with its own header; this
// list takes 16, and while a RecordPool::Scope is open its items are cut from the record
// pool next to the records themselves. `Index` is the type of sizes and positions, so that
// code written for `std::vector` (size_t) or `QList` (qsizetype) compiles unchanged.
template<typename T, typename Index = std::size_t>
class PoolList
{
    static_assert(alignof(T) <= alignof(double));

public:
    using value_type = T;
    using size_type = Index;
    using iterator = T *;
    using const_iterator = const T *;

    PoolList() noexcept = default;
    PoolList(const PoolList &other) requires std::is_copy_constructible_v<T>
    {
        copyFrom(other.begin(), other.end());
    }
    PoolList(std::initializer_list<T> items) requires std::is_copy_constructible_v<T>
    {
        copyFrom(items.begin(), items.end());
    }
    PoolList(PoolList &&other) noexcept { swap(other); }
    PoolList &operator=(const PoolList &other) requires std::is_copy_constructible_v<T>
    {
        if (this != &other)
            PoolList(other).swap(*this);
        return *this;
    }
    PoolList &operator=(PoolList &&other) noexcept
    {
        PoolList(std::move(other)).swap(*this);
        return *this;
    }
    ~PoolList() { release(); }

    void swap(PoolList &other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        const std::uint32_t capacity = m_capacity, pooled = m_pooled;
        m_capacity = other.m_capacity;
        m_pooled = other.m_pooled;
        other.m_capacity = capacity;
        other.m_pooled = pooled ? 1 : 0;
    }

    Index size() const noexcept { return Index(m_size); }
    Index capacity() const noexcept { return Index(m_capacity); }
    bool empty() const noexcept { return m_size == 0; }
    bool isEmpty() const noexcept { return m_size == 0; }

    T &operator[](Index i) noexcept { return m_data[i]; }
    const T &operator[](Index i) const noexcept { return m_data[i]; }
    T &front() noexcept { return m_data[0]; }
    const T &front() const noexcept { return m_data[0]; }
    const T &first() const noexcept { return m_data[0]; }
    T &back() noexcept { return m_data[m_size - 1]; }
    const T &back() const noexcept { return m_data[m_size - 1]; }

    T *begin() noexcept { return m_data; }
    T *end() noexcept { return m_data + m_size; }
    const T *begin() const noexcept { return m_data; }
    const T *end() const noexcept { return m_data + m_size; }

    // Exactly `n` places when more are needed: readers that know the count ask once.
    void reserve(Index n)
    {
        if (std::size_t(n) > m_capacity)
            regrow(std::size_t(n));
    }
    void push_back(T value)
    {
        if (m_size == m_capacity)
            regrow(std::max<std::size_t>(4, std::size_t(m_capacity) * 2));
        new (m_data + m_size) T(std::move(value));
        ++m_size;
    }
    void append(T value) { push_back(std::move(value)); }
    void clear() noexcept
    {
        std::destroy(begin(), end());
        m_size = 0;
    }

    friend bool operator==(const PoolList &a, const PoolList &b)
    {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    void copyFrom(const T *first, const T *last)
    {
        reserve(Index(last - first));
        std::uninitialized_copy(first, last, m_data);
        m_size = std::uint32_t(last - first);
    }
    void regrow(std::size_t capacity)
    {
        if (capacity > UINT32_MAX)
            throw std::bad_alloc();
        // The items are pointers to records by design, not the records.
        // NOLINTNEXTLINE(bugprone-sizeof-expression)
        T *data = static_cast<T *>(RecordPool::allocate(capacity * sizeof(T)));
        const bool pooled = RecordPool::takeMark();
        std::uninitialized_move(begin(), end(), data);
        const std::uint32_t size = m_size;
        release();
        m_data = data;
        m_size = size;
        m_capacity = std::uint32_t(capacity);
        m_pooled = pooled ? 1 : 0;
    }
    void release() noexcept
    {
        std::destroy(begin(), end());
        if (m_data)
            RecordPool::release(m_data, m_pooled);
        m_data = nullptr;
        m_size = m_capacity = 0;
        m_pooled = 0;
    }

    T *m_data = nullptr;
    std::uint32_t m_size = 0;
    // One type for both fields: MinGW lays out bit-fields of different types apart.
    std::uint32_t m_capacity : 31 = 0;
    std::uint32_t m_pooled : 1 = 0;
};

static_assert(sizeof(PoolList<void *>) == 16);
