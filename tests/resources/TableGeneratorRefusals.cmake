# Runs the table generator on small sets of files: a valid set must give a table, and each set that
# would break the table's invariants must be refused. Arguments: GENERATOR, SCRATCH_FOLDER.
file(REMOVE_RECURSE "${SCRATCH_FOLDER}")
file(MAKE_DIRECTORY "${SCRATCH_FOLDER}")

foreach(name IN ITEMS 432Hz_00000.png 432Hz_00000.poH Quenlor.png Quenlor_png)
    file(WRITE "${SCRATCH_FOLDER}/${name}" "bytes of ${name}")
endforeach()
file(WRITE "${SCRATCH_FOLDER}/empty.png" "")

function(run_generator case_name expect_success)
    set(files)
    foreach(name IN LISTS ARGN)
        list(APPEND files "${SCRATCH_FOLDER}/${name}")
    endforeach()

    execute_process(
        COMMAND "${GENERATOR}" elf "${SCRATCH_FOLDER}/table.s" "${SCRATCH_FOLDER}/table.cpp" ${files}
        RESULT_VARIABLE result OUTPUT_QUIET ERROR_QUIET)

    if(expect_success AND NOT result EQUAL 0)
        message(FATAL_ERROR "${case_name}: refused a valid set (${result})")
    elseif(NOT expect_success AND result EQUAL 0)
        message(FATAL_ERROR "${case_name}: accepted files that break the table")
    endif()
endfunction()

run_generator("distinct names and hashes" TRUE 432Hz_00000.png Quenlor.png)
run_generator("two files with one resource name" FALSE Quenlor.png Quenlor_png)
run_generator("two names with one hash" FALSE 432Hz_00000.png 432Hz_00000.poH)
run_generator("an empty file" FALSE 432Hz_00000.png empty.png)

file(STRINGS "${SCRATCH_FOLDER}/table.cpp" twin_case REGEX "_432Hz_00000_png")
if(NOT twin_case)
    message(FATAL_ERROR "The valid table does not name _432Hz_00000_png")
endif()

file(REMOVE_RECURSE "${SCRATCH_FOLDER}")
