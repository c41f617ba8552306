#
# KQInitialization
#
init
#
# KQGetServerInfo
#
gsi
1
4
#
# KQGetServerInfo
#
gsi
7
55
140
139
4
246
305
333
#
# KQGetServerCharSet
#
gscs

#
# KQGetListServer
#
svr
#
# KQGetCurrencyRatio
#
gcr
EURUSD1.08/USDEUR0.92
EUR
USD
#
# KQCloseNetworkConnections
#
cnc
#
# KQTermination
#
term
