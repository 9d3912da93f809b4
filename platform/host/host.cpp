// The host layer: the only code that touches the operating system.
