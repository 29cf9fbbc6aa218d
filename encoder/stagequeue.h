// A bounded queue between two stages of a pipeline, owning the items it holds.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>

// A bounded queue between two stages of the pipeline. It owns the packets or frames it holds.
// Push waits while the queue is full, Pop while it is empty; both give up when the queue is
// aborted. The producer ends its side with CloseWrite; a consumer that wants no more items
// calls CloseRead, after which pushes are refused so the producer can stop too.
// A producer that waits for room is woken only once the queue has drained to half, so that a
// fast stage feeding a slow one works in batches instead of waking for every single item.
template <typename T, void (*FreeItem)(T**)>
class TStageQueue
{
public:
    explicit TStageQueue(size_t capacity) : m_capacity(capacity), m_lowWater(capacity / 2) {}
    ~TStageQueue() { dropAll(); }
    TStageQueue(const TStageQueue&) = delete;
    TStageQueue& operator=(const TStageQueue&) = delete;

    // False when the consumer has stopped reading or the queue was aborted; the caller keeps the item.
    bool Push(T* item)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_items.size() >= m_capacity && !m_readClosed && !m_aborted) {
            ++m_waitingProducers;
            m_notFull.wait(lock, [&] { return m_items.size() <= m_lowWater || m_readClosed || m_aborted; });
            --m_waitingProducers;
        }
        if (m_readClosed || m_aborted)
            return false;
        m_items.push_back(item);
        if (m_waitingConsumers > 0)
            m_notEmpty.notify_one();
        return true;
    }

    // False at the end of the items or when the queue was aborted.
    bool Pop(T*& item)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        if (m_items.empty() && !m_writeClosed && !m_aborted) {
            ++m_waitingConsumers;
            m_notEmpty.wait(lock, [&] { return !m_items.empty() || m_writeClosed || m_aborted; });
            --m_waitingConsumers;
        }
        if (m_aborted || m_items.empty())
            return false;
        item = m_items.front();
        m_items.pop_front();
        if (m_waitingProducers > 0 && m_items.size() <= m_lowWater)
            m_notFull.notify_one();
        return true;
    }

    void CloseWrite()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_writeClosed = true;
        m_notEmpty.notify_all();
    }

    void CloseRead()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_readClosed = true;
        dropAll();
        m_notFull.notify_all();
    }

    bool ReadClosed()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_readClosed;
    }

    void Abort()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_aborted = true;
        m_notEmpty.notify_all();
        m_notFull.notify_all();
    }

private:
    void dropAll()
    {
        for (T* item : m_items)
            FreeItem(&item);
        m_items.clear();
    }

    const size_t m_capacity, m_lowWater;
    std::mutex m_lock;
    std::condition_variable m_notEmpty, m_notFull;
    std::deque<T*> m_items;
    int m_waitingProducers = 0, m_waitingConsumers = 0;
    bool m_writeClosed = false, m_readClosed = false, m_aborted = false;
};
