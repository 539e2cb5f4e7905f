// Page side of the shell's page calls, installed at the start of every
// top-level document. It defines one entry point and nothing else:
//   window.__vandrelInvoke(command, args) -> Promise
// The Promise resolves with the command's JSON answer, or rejects with the
// shell's error text. A call the shell drops is never settled.
(function () {
  'use strict';
  var key = "@INVOKE_KEY@";
  var handlers = window.webkit && window.webkit.messageHandlers;
  var channel = handlers && handlers.vandrel;
  if (!channel || window.__vandrelInvoke) return;
  var post = channel.postMessage.bind(channel);
  var stringify = JSON.stringify;

  function invoke(command, args) {
    var message = stringify({
      key: key,
      cmd: String(command),
      args: args === undefined || args === null ? {} : args
    });
    return post(message).then(undefined, function (failure) {
      throw (failure && failure.message !== undefined) ? failure.message : String(failure);
    });
  }

  Object.defineProperty(window, '__vandrelInvoke', {
    value: invoke, writable: false, enumerable: false, configurable: false
  });
})();
