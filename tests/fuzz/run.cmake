# Helpers of the link fuzz target for ctest, run with cmake -P:
#   -DMODE=fuzz    -DFUZZER=... -DWORK=... -DCORPUS=... -DDICT=... -DRUNS=...
#       a bounded run from the committed corpus; new inputs and any crash file go to WORK, never into
#       the source tree
#   -DMODE=current -DMAKER=... -DWORK=... -DCORPUS=... -DDICT=...
#       the committed corpus and dictionary are what the generator writes from today's table
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/new)
if(MODE STREQUAL "fuzz")
  execute_process(COMMAND ${FUZZER} ${WORK}/new ${CORPUS} -dict=${DICT} -runs=${RUNS} -seed=1 -max_len=1500
                          -artifact_prefix=${WORK}/ -print_final_stats=1
                  RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "link_fuzzer failed (${rc}); the input that failed is in ${WORK}")
  endif()
elseif(MODE STREQUAL "current")
  execute_process(COMMAND ${MAKER} ${WORK}/corpus ${WORK}/link.dict RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "fuzz_make_corpus failed (${rc})")
  endif()
  file(GLOB made RELATIVE ${WORK}/corpus ${WORK}/corpus/*)
  file(GLOB kept RELATIVE ${CORPUS} ${CORPUS}/*)
  list(SORT made)
  list(SORT kept)
  if(NOT made STREQUAL kept)
    message(FATAL_ERROR "the seed corpus differs from the generator's files; run fuzz_make_corpus")
  endif()
  foreach(f ${made})
    file(READ ${WORK}/corpus/${f} a HEX)
    file(READ ${CORPUS}/${f} b HEX)
    if(NOT a STREQUAL b)
      message(FATAL_ERROR "seed ${f} differs from the generator's; run fuzz_make_corpus")
    endif()
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/link.dict ${DICT} RESULT_VARIABLE diff)
  if(NOT diff EQUAL 0)
    message(FATAL_ERROR "link.dict differs from the generator's; run fuzz_make_corpus")
  endif()
else()
  message(FATAL_ERROR "MODE must be fuzz or current")
endif()
