// The core of the page bridge, in one scope.
(function () {
  __RAW_freeze_prototype__
  __RAW_pattern__
  __RAW_dispatch__
  __RAW_core__
  __RAW_event_dispatch__
})();
