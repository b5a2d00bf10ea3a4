# Prints how KEHRWERK.COM fills its segment: the file, .bss behind it and
# the room left for the stack.
execute_process(COMMAND ${NM} ${ELF} OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REGEX MATCH "([0-9a-f]+) [A-Za-z] __bss_start" _ "${symbols}")
math(EXPR bssStart "0x${CMAKE_MATCH_1}")
string(REGEX MATCH "([0-9a-f]+) [A-Za-z] __bss_end" _ "${symbols}")
math(EXPR bssEnd "0x${CMAKE_MATCH_1}")
string(REGEX MATCH "([0-9a-f]+) [A-Za-z] stackTop" _ "${symbols}")
math(EXPR stackTop "0x${CMAKE_MATCH_1}")
file(SIZE ${COM} comBytes)
math(EXPR bssBytes "${bssEnd} - ${bssStart}")
math(EXPR stackBytes "${stackTop} - ${bssEnd}")
message(STATUS "KEHRWERK.COM: ${comBytes} bytes, .bss ${bssBytes} bytes, stack ${stackBytes} bytes")
