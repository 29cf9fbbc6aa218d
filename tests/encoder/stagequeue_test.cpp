// The bounded queue between two stages: items arrive in order and are owned by the queue until
// taken; a full queue holds the producer back, and closing or aborting wakes whoever waits.
#include "encoder/stagequeue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

struct Item
{
    int value = 0;
};

std::atomic<int> g_freed{0};

void freeItem(Item** item)
{
    delete *item;
    *item = nullptr;
    ++g_freed;
}

using Queue = TStageQueue<Item, freeItem>;

class StageQueue : public ::testing::Test
{
protected:
    void SetUp() override { g_freed = 0; }
};

TEST_F(StageQueue, AFullQueueHoldsTheProducerBackAndEveryItemArrivesInOrder)
{
    Queue queue(4);
    std::atomic<int> pushed{0};
    std::thread producer([&] {
        for (int i = 0; i < 100; ++i) {
            ASSERT_TRUE(queue.Push(new Item{i}));
            ++pushed;
        }
        queue.CloseWrite();
    });
    std::vector<int> seen;
    Item* item = nullptr;
    while (queue.Pop(item)) {
        // never more than the room ahead of the consumer, plus the one being pushed
        EXPECT_LE(pushed.load() - int(seen.size()), 5);
        seen.push_back(item->value);
        delete item;
    }
    producer.join();
    ASSERT_EQ(seen.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen[size_t(i)], i);
    EXPECT_EQ(g_freed.load(), 0);
}

TEST_F(StageQueue, AConsumerThatStopsReadingReleasesTheWaitingProducerAndFreesWhatIsLeft)
{
    Queue queue(2);
    ASSERT_TRUE(queue.Push(new Item{1}));
    ASSERT_TRUE(queue.Push(new Item{2}));
    Item* refused = new Item{3};
    bool accepted = true;
    std::thread producer([&] { accepted = queue.Push(refused); }); // waits: the queue is full
    queue.CloseRead();
    producer.join();
    EXPECT_FALSE(accepted); // the producer keeps its item
    delete refused;
    EXPECT_EQ(g_freed.load(), 2);
    EXPECT_TRUE(queue.ReadClosed());
    Item late{4};
    Item* latePtr = &late;
    EXPECT_FALSE(queue.Push(latePtr)); // refused, and not taken over
}

TEST_F(StageQueue, AbortWakesAWaitingConsumerAndFreesTheItemsOnDestruction)
{
    bool popped = true;
    {
        Queue queue(8);
        std::thread consumer([&] {
            Item* item = nullptr;
            popped = queue.Pop(item); // waits: the queue is empty
        });
        queue.Abort();
        consumer.join();
        Item* kept = new Item{1};
        EXPECT_FALSE(queue.Push(kept));
        delete kept;
    }
    EXPECT_FALSE(popped);
    EXPECT_EQ(g_freed.load(), 0);
    {
        Queue queue(8);
        ASSERT_TRUE(queue.Push(new Item{1}));
        ASSERT_TRUE(queue.Push(new Item{2}));
        queue.CloseWrite();
        Item* item = nullptr;
        ASSERT_TRUE(queue.Pop(item)); // what was pushed before the end is still delivered
        EXPECT_EQ(item->value, 1);
        delete item;
    }
    EXPECT_EQ(g_freed.load(), 1); // the one left in the queue
}

} // namespace
