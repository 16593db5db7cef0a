target_link_libraries(${suite} PRIVATE X11::X11 X11::Xtst)
