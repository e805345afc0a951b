# The test cases that take longest under the sanitizers, with the seconds each took in a full parallel run on
# an 8-core machine loaded by other builds as well (tests/CMakeLists.txt has CTest read this after the
# programs have listed their cases). CTest starts the
# costliest first, so that none is left running alone at the end of the run, and stops each only after four
# times its figure (five minutes at least). A name no longer listed is passed over.
set(tessarin_test_costs
    test_app.HeadlessBattle.ShipsOfOneSideKeepClearOfEachOtherInTheFirstHourOfABattle 1500
    test_app.ScenePasses.EachPassDrawsWhatBelongsToIt 1000
    test_app.HudPages.APlayerReadsEveryPageOfMikasaInEnglishAndInRussian 560
    test_app.ScenarioLoading.EveryScenarioLoadsIntoARunningBattle 520
    test_app.GunneryBattle.AShipWithASteadyListFires 390
    test_app.GunneryBattle.ShipsClosingSeveralEnemiesHoldTheirTargetsRangeInAndFireOnAFreshAim 330
    test_app.ScenarioLoading.OnTheDeviceAResetWhileLoadingStillBringsTheBattleUpAndAnEarlyCloseStopsIt 300
    test_app.GunneryBattle.APostRangedIn700mLongIsBroughtBackWithinTheStraddle 270
    test_app.ScenePasses.AShellHitShowsItsHoleOnTheShipInTheBattleFrame 250
    test_app.BattleScene.ClosingTheGameInABattleLeavesTheQueriesFlat 135
    test_app.HeadlessBattle.EveryBattleStartsWithNoShipAimingAtAnything 75
    test_ships_gl.DataSetShip.KeepsHerKindsShareOfSpeedInASteadyTurnAtFullHelmAsACruiserOrTorpedoCraft 55
    test_ships_gl.DataSetShip.KeepsHerKindsShareOfSpeedInASteadyTurnAtFullHelmAsABattleshipIroncladLinerOrGunboat 41
    test_ships_gl.DataSetShip.FourHeavyShellHolesAtTheWaterlineLeaveBattleshipsAndArmouredCruisersAfloat 25
)
list(LENGTH tessarin_test_costs length)
math(EXPR last "${length} - 1")
foreach(at RANGE 0 ${last} 2)
    math(EXPR next "${at} + 1")
    list(GET tessarin_test_costs ${at} name)
    list(GET tessarin_test_costs ${next} cost)
    math(EXPR timeout "${cost} * 4")
    if(timeout LESS 300)
        set(timeout 300)
    endif()
    set_tests_properties(${name} PROPERTIES COST ${cost} TIMEOUT ${timeout})
endforeach()
