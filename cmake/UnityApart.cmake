# Files of one product library that must not share a unit (ostrivane_library_units): each line names
# files that give the same name to something at file scope. A clash shows as "redefinition of
# '{anonymous}::...'" in src/<folder>/CMakeFiles/<library>.dir/Unity/unity_<library>_<n>_cxx.cxx.
# Keep a file apart here also when its helper has the name of another file's helper with other
# parameters (the unit would make them overloads), or when it leaves a using-directive or a macro
# at file scope that the next file could pick up.

ostrivane_unity_apart(Control CommandPacketHandOver.cpp Event.cpp)                      # deadlineAfter
ostrivane_unity_apart(ImageProcessing ColordepthConvertPlanar.cpp Software3dRenderScan.cpp) # Alpha
ostrivane_unity_apart(ImageProcessing Software3dRenderScan.cpp Software3dRenderScanSse2.cpp) # Texture
ostrivane_unity_apart(ImageProcessing Software3d.cpp Software3dRenderScanSse2.cpp)     # coordinate
ostrivane_unity_apart(ImageProcessing ImageResize.cpp ImageResizeSse2.cpp)             # OSTRIVANE_RESIZE_* macros
ostrivane_unity_apart(platform_audiodevices PulseOutputQueue.cpp PulseRecordStream.cpp) # kMaxChannels
ostrivane_unity_apart(platform_cards_sim SimulatedDeckLink.cpp SimulatedStreaming.cpp) # ModeTiming, SimAudioPacket
ostrivane_unity_apart(capture ReadPathBackend.cpp V4l2DeviceBackend.cpp)               # kDefaultWidth, kDefaultHeight
ostrivane_unity_apart(capture AudioOutputFilter.cpp PulseAudioDeviceBackend.cpp)       # kRedirectorName
ostrivane_unity_apart(audio AudioGrabberDevices.cpp SystemAudioDevices.cpp)            # kSystemInput
ostrivane_unity_apart(Commanders ColorCorrectionCommander.cpp ColorspaceConverterCommander.cpp
                      EffectsCommander.cpp RescalerCommander.cpp)                      # s_invalidCall, s_shortFrame
ostrivane_unity_apart(recording FileWriterRecovery.cpp RecordingPaths.cpp)             # endsWith, kIndexSuffix
ostrivane_unity_apart(gui_widgets CheckBox.cpp TextStyle.cpp)                          # drawInto
ostrivane_unity_apart(gui_widgets Button.cpp Edit.cpp)                                 # fire
ostrivane_unity_apart(gui_account AboutWindow.cpp LoginWindow.cpp)                     # kSkin
ostrivane_unity_apart(gui_adjust ColorCorrectionWindow.cpp ColorCorrectionWindowCommander.cpp) # kFactorMax
ostrivane_unity_apart(gui_adjust AudioMixerCommander.cpp ColorCorrectionWindowCommander.cpp)   # readFlag
ostrivane_unity_apart(gui_adjust AudioMixerLine.cpp AudioMixerWindow.cpp)              # kMix, kMixQ
ostrivane_unity_apart(gui_adjust AudioMixerWindowLines.cpp AudioMixerWindowMix.cpp)    # kSpeakerAudioType
ostrivane_unity_apart(gui_controlbar BroadcastDialogCommanderStart.cpp BroadcastWindow.cpp) # kNoPreviewShift
ostrivane_unity_apart(gui_main MainDialogCommander.cpp MainWindowControls.cpp)         # M
ostrivane_unity_apart(gui_main MainPageAddresses.cpp RecordingServiceRequest.cpp)      # encoded
ostrivane_unity_apart(gui_main MainDialogCommanderMenu.cpp MainDialogCommanderSession.cpp) # kStartHotKey
ostrivane_unity_apart(gui_preferences DeviceConfInputItemWidget.cpp DeviceConfigWnd.cpp) # kFolder
ostrivane_unity_apart(gui_preferences SettingsCommander.cpp SettingsCommanderSave.cpp) # kMainWindow
ostrivane_unity_apart(gui_preferences SettingsControls.cpp SettingsWindow.cpp)         # kW
ostrivane_unity_apart(gui_preferences DeviceConfigWnd.cpp SettingsWindow.cpp)          # skin
ostrivane_unity_apart(gui_preferences DeviceConfigWndCommander.cpp SaveRecordingWindowCommander.cpp
                      SettingsCommander.cpp SettingsWindow.cpp)                        # translated
ostrivane_unity_apart(monitoring_suggestions MemorySuggestionCommander.cpp QualitySuggestionCommander.cpp) # translated
