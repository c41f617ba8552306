"""Records of a session's first contact with a server: the server-information
request and reply (also the security-information call), the end of a server
session, the two key-exchange procedures and the encrypted-call envelope."""
from wire_model import bytes_, i32, raw_counted, rawtext, ref, struct, u32, with_control

# The server-information item and its list (KQServerInfoStruct,
# KQServerInfoList) are declared with the other server-information types.
_INFO_REQUEST = struct('InfoRequestArgs', [ref('control', 'RPCControlStruct'),
                                           ref('items', 'KQServerInfoRequestList')])
_INFO_RESULT = struct('ServerInfoResult', [ref('control', 'RPCControlStruct'),
                                           ref('info', 'KQServerInfoList'),
                                           ref('status', 'KQStatusList')])
_END_SESSION = struct('EndSessionArgs', [ref('control', 'RPCControlStruct'),
                                         ref('user', 'KQNameTypeV8'),
                                         i32('sessionId')])
_START_EXCHANGE = struct('StartKeyExchangeArgs', [ref('control', 'RPCControlStruct'),
                                                  rawtext('clientRandom', 20)])
_START_RESULT = struct('StartKeyExchangeResult', [ref('control', 'RPCControlStruct'),
                                                  rawtext('serverRandom', 20),
                                                  i32('exchangeNumber'),
                                                  ref('status', 'KQStatusList')])
# The encrypted secret is ciphertext: it keeps its bytes and length.
_FINISH_EXCHANGE = struct('FinishKeyExchangeArgs', [ref('control', 'RPCControlStruct'),
                                                    i32('exchangeNumber'),
                                                    *raw_counted('secret', 'secretLength')])

TYPES = [
    _INFO_REQUEST,
    with_control(_INFO_REQUEST, 'InfoRequestArgsV11', 'RPCControlStructV11'),
    with_control(_INFO_REQUEST, 'InfoRequestArgsV7', 'RPCControlStructV7'),
    _INFO_RESULT,
    with_control(_INFO_RESULT, 'ServerInfoResultV11', 'RPCControlStructV11'),
    with_control(_INFO_RESULT, 'ServerInfoResultV7', 'RPCControlStructV7'),

    _END_SESSION,
    # Older servers take a user name of at most 30 characters.
    struct('EndSessionArgsV11', [ref('control', 'RPCControlStructV11'),
                                 ref('user', 'KQAccessNameType'), i32('sessionId')]),
    struct('EndSessionArgsV7', [ref('control', 'RPCControlStructV7'),
                                ref('user', 'KQAccessNameType'), i32('sessionId')]),

    _START_EXCHANGE,
    with_control(_START_EXCHANGE, 'StartKeyExchangeArgsV11', 'RPCControlStructV11'),
    with_control(_START_EXCHANGE, 'StartKeyExchangeArgsV8', 'RPCControlStructV7'),
    _START_RESULT,
    with_control(_START_RESULT, 'StartKeyExchangeResultV11', 'RPCControlStructV11'),
    with_control(_START_RESULT, 'StartKeyExchangeResultV8', 'RPCControlStructV7'),
    _FINISH_EXCHANGE,
    with_control(_FINISH_EXCHANGE, 'FinishKeyExchangeArgsV11', 'RPCControlStructV11'),
    with_control(_FINISH_EXCHANGE, 'FinishKeyExchangeArgsV8', 'RPCControlStructV7'),

    # The envelope of every encrypted call: ciphertext only, no control
    # record. The request carries the login's exchange number; the reply's
    # trailing number is passed through unread.
    struct('EncryptedCallArgs', [bytes_('data', 'dataLength'), i32('exchangeNumber')]),
    struct('EncryptedCallResult', [bytes_('data', 'dataLength'), u32('trailing')]),
]
