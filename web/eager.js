//# allFunctionsCalledOnLoad
// (Above, on the module script's first line: a hint to the browser to
// compile all of the script's functions as it reads the script, off the
// page's own thread, rather than each one on the page's thread when the
// start-up first calls it.)
