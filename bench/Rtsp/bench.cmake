target_compile_definitions(${bench} PRIVATE VTL_RTSP_RECORDING="${CMAKE_CURRENT_SOURCE_DIR}/Rtsp/h264_1080p.interleaved")
