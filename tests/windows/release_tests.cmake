# The release pieces under Wine.
add_executable(stand_in_answers_test stand_in_answers_test.cpp)
target_link_libraries(stand_in_answers_test PRIVATE tekvo_DLL GTest::gtest_main)
add_dependencies(stand_in_answers_test tekvo_exp_cmd)
add_test(NAME stand_in_answers COMMAND stand_in_answers_test)
set_tests_properties(stand_in_answers PROPERTIES FIXTURES_REQUIRED wine)

# The version resource, read back from the DLL beside the test program.
add_executable(version_resource_test version_resource_test.cpp)
target_link_libraries(version_resource_test PRIVATE version GTest::gtest_main)
target_compile_definitions(version_resource_test PRIVATE
  TEKVO_VERSION_MAJOR=${PROJECT_VERSION_MAJOR}
  TEKVO_VERSION_MINOR=${PROJECT_VERSION_MINOR}
  TEKVO_VERSION_PATCH=${PROJECT_VERSION_PATCH}
  TEKVO_VERSION_TEXT=L"${PROJECT_VERSION}"
  TEKVO_DESCRIPTION_TEXT=L"${PROJECT_DESCRIPTION}")
add_dependencies(version_resource_test tekvo_DLL)
add_test(NAME version_resource COMMAND version_resource_test)
set_tests_properties(version_resource PROPERTIES FIXTURES_REQUIRED wine)
