# The real program under Xvfb, driven with xdotool on the demo installation.
# It starts its own MariaDB and FTP servers; screenshots go to the build
# folder's test-artifacts/xvfb.
add_test(NAME xvfb_update_run
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/xvfb_update_test.sh ${CMAKE_BINARY_DIR}
                 ${CMAKE_BINARY_DIR}/test-artifacts/xvfb)
set_tests_properties(xvfb_update_run PROPERTIES TIMEOUT 400 RUN_SERIAL TRUE)

# One run per installation and SIGTERM, on the real program.
add_test(NAME xvfb_lock_and_signal
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/xvfb_lock_signal_test.sh ${CMAKE_BINARY_DIR}
                 ${CMAKE_BINARY_DIR}/test-artifacts/xvfb-lock)
set_tests_properties(xvfb_lock_and_signal PROPERTIES TIMEOUT 400 RUN_SERIAL TRUE)

# The same, with a server that stalls in the middle of a transfer: "&Sair"
# during it ends the program at once and leaves nothing damaged.
add_test(NAME xvfb_leave_during_transfer
         COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/xvfb_leave_during_transfer_test.sh ${CMAKE_BINARY_DIR}
                 ${CMAKE_BINARY_DIR}/test-artifacts/xvfb-leave)
set_tests_properties(xvfb_leave_during_transfer PROPERTIES TIMEOUT 400 RUN_SERIAL TRUE)
