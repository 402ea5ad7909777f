// Names the web build's JavaScript uses but does not define, for the Closure
// compiler (cmake/WebSettings.cmake). Qt's event dispatcher names Asyncify,
// which only a build with ASYNCIFY defines, in code this build never runs.
/** @externs */
var Asyncify;
