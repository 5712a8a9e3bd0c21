/*
 * Checks that a write-once cell starts empty, takes the first value and refuses later ones, also
 * when eight threads race to set it. The winners are counted only after the threads are joined, so
 * the count is final.
 */
#include "orlu/core/once_cell.hpp"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

TEST(OnceCell, IsEmptyUntilSetAndKeepsTheFirstValue) {
    orlu::OnceCell<int> cell;
    EXPECT_FALSE(cell.get().has_value());
    EXPECT_TRUE(cell.set(1));
    EXPECT_FALSE(cell.set(2));
    EXPECT_EQ(cell.get(), 1);
}

TEST(OnceCell, OneOfManyRacingSettersWins) {
    orlu::OnceCell<int> cell;
    std::vector<std::thread> threads;
    std::atomic<int> winners{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&cell, &winners, i] {
            if (cell.set(i))
                ++winners;
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(winners.load(), 1);
    ASSERT_TRUE(cell.get().has_value());
}
