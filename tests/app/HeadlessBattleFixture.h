// Tests that fight battles in the headless battle: each in a scratch main folder of its own with the
// generated content linked in, and the battle's global records put back as constructed afterwards.
#pragma once
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "common/core/uiTextTable.h"
#include "game/ui/appGlobals.h"
#include "tests/app/BattleState.h"
#include "tests/app/ScratchMainFolder.h"

namespace gametest {

class HeadlessBattleFixture : public ::testing::Test {
  protected:
    explicit HeadlessBattleFixture(std::string folderName) : folderName(std::move(folderName)) {}
    void SetUp() override {
        mainFolder.emplace(folderName,
                           std::initializer_list<const char*>{"models", "data", "effects", "scens"});
        loadTextTable();
    }
    void TearDown() override {
        resetBattleState();
        gameSpeed = gameSpeedSaved = 1.0f;
        mainFolder.reset();
    }
    const std::string folderName;
    std::optional<ScratchMainFolder> mainFolder;
};

} // namespace gametest
