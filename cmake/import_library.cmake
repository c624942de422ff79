# Rebuilds a DLL's import library so that callers' decorated stdcall names
# (_imp__ORK_open@4) reach the DLL's undecorated exports (ORK_open).
# Arguments: DEF (as written by ld with --kill-at), DLLTOOL, DLL_NAME, OUTPUT.
file(READ ${DEF} definitions)
# "    ORK_open = ORK_open@4 @21" -> "    ORK_open@4 @21"
string(REGEX REPLACE "([A-Za-z_][A-Za-z0-9_]*) = ([A-Za-z_][A-Za-z0-9_]*@[0-9]+)" "\\2" decorated "${definitions}")
file(WRITE ${DEF}.decorated "${decorated}")
execute_process(COMMAND ${DLLTOOL} --kill-at --def ${DEF}.decorated --dllname ${DLL_NAME} --output-lib ${OUTPUT}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "dlltool failed: ${result}")
endif()
