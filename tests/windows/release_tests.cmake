# The release pieces under Wine: the scripted stand-in tool through the DLL.
add_executable(stand_in_answers_test stand_in_answers_test.cpp)
target_link_libraries(stand_in_answers_test PRIVATE tekvo_DLL GTest::gtest_main)
add_dependencies(stand_in_answers_test tekvo_exp_cmd)
add_test(NAME stand_in_answers COMMAND stand_in_answers_test)
set_tests_properties(stand_in_answers PROPERTIES FIXTURES_REQUIRED wine)
