# The desktop's credential store (Secret Service over D-Bus) for secrets the program must not
# keep in its own files in clear.
find_package(Qt6Keychain REQUIRED)
target_link_libraries(core PUBLIC qt6keychain)
