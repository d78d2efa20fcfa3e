# The platforms Kunden is built for, each by the name of its folder in every layer
# (storage/<name>/, customers/<name>/, window/<name>/), with the CMAKE_SYSTEM_NAME it
# serves. The build picks the folders by it, and the include check
# (schichten_pruefen.cmake) keeps them apart.
set(kunden_plattformen linux windows)
set(kunden_system_linux Linux)
set(kunden_system_windows Windows)
