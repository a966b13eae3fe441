# The programs the launchers start.
set(test_needs_program ON)
set(test_dependencies standin_Qor_HDlg standin_Qor_HPrf standin_QorPhotoPicker)
