# Runs the picture generator into a scratch folder and compares every file, byte for byte, with the
# pictures the build embedded. Arguments: GENERATOR, FONT, REFERENCE_FOLDER, SCRATCH_FOLDER.
file(REMOVE_RECURSE "${SCRATCH_FOLDER}")

execute_process(COMMAND "${GENERATOR}" "${SCRATCH_FOLDER}" "${FONT}" RESULT_VARIABLE result)

if(NOT result EQUAL 0)
    message(FATAL_ERROR "The picture generator failed: ${result}")
endif()

file(GLOB reference_files RELATIVE "${REFERENCE_FOLDER}" "${REFERENCE_FOLDER}/*.png")
file(GLOB regenerated_files RELATIVE "${SCRATCH_FOLDER}" "${SCRATCH_FOLDER}/*.png")
list(LENGTH reference_files reference_count)

if(NOT reference_files STREQUAL regenerated_files OR NOT reference_count EQUAL 433)
    message(FATAL_ERROR "Different sets of files: ${reference_count} built, regenerated: ${regenerated_files}")
endif()

set(differing)

foreach(name IN LISTS reference_files)
    file(SHA256 "${REFERENCE_FOLDER}/${name}" reference_hash)
    file(SHA256 "${SCRATCH_FOLDER}/${name}" regenerated_hash)

    if(NOT reference_hash STREQUAL regenerated_hash)
        list(APPEND differing "${name}")
    endif()
endforeach()

if(differing)
    message(FATAL_ERROR "Drawn differently the second time: ${differing}")
endif()

file(REMOVE_RECURSE "${SCRATCH_FOLDER}")
message(STATUS "All ${reference_count} pictures came out byte for byte the same")
