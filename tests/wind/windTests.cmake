# kestro-wind's tests use its library and run the built program (and kestro for round trips).
if(TARGET kestro_wind_tests)
  target_link_libraries(kestro_wind_tests PRIVATE kestro_wind)
  target_compile_definitions(kestro_wind_tests PRIVATE
    KESTRO_WIND_EXECUTABLE="$<TARGET_FILE:kestro-wind>"
    KESTRO_WIND_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/wind/data")
  add_dependencies(kestro_wind_tests kestro-wind)
endif()
