<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>BoundedHttpReply</name>
    <message>
        <source>Connection closed</source>
        <translation>连接已关闭</translation>
    </message>
    <message>
        <source>Reply header larger than %1 bytes</source>
        <translation>应答头超过 %1 字节</translation>
    </message>
    <message>
        <source>Reply trailer larger than %1 bytes</source>
        <translation>应答尾部超过 %1 字节</translation>
    </message>
    <message>
        <source>Error transferring %1 - server replied: %2</source>
        <translation>传输 %1 出错 - 服务器应答：%2</translation>
    </message>
    <message>
        <source>Operation canceled</source>
        <translation>操作已取消</translation>
    </message>
    <message>
        <source>Out of memory</source>
        <translation>内存不足</translation>
    </message>
    <message>
        <source>The request could not be started</source>
        <translation>请求无法开始</translation>
    </message>
    <message>
        <source>No suitable proxy found</source>
        <translation>未找到合适的代理</translation>
    </message>
    <message>
        <source>Invalid or conflicting Content-Length in reply</source>
        <translation>应答的 Content-Length 无效或相互矛盾</translation>
    </message>
    <message>
        <source>Reply has both a length and chunks</source>
        <translation>应答同时带有长度和分块</translation>
    </message>
    <message>
        <source>Unsupported transfer encoding in reply</source>
        <translation>应答使用了不支持的传输编码</translation>
    </message>
</context>
<context>
    <name>ConfirmDlg</name>
    <message>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>--</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Round Information</source>
        <translation>本局信息</translation>
    </message>
    <message>
        <source>No：</source>
        <translation>场次：</translation>
    </message>
    <message>
        <source>Start Time：</source>
        <translation>开始时间：</translation>
    </message>
    <message>
        <source>End Time：</source>
        <translation>结束时间：</translation>
    </message>
    <message>
        <source>Time Used：</source>
        <translation>用时：</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>红方</translation>
    </message>
    <message>
        <source>Team：</source>
        <translation>队伍：</translation>
    </message>
    <message>
        <source>---</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Residual HP</source>
        <translation>剩余血量</translation>
    </message>
    <message>
        <source>Base</source>
        <translation>基地</translation>
    </message>
    <message>
        <source>1.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>2.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>3.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>4.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>5.</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>蓝方</translation>
    </message>
    <message>
        <source>VS</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Remarks</source>
        <translation>备注</translation>
    </message>
    <message>
        <source>None</source>
        <translation>无</translation>
    </message>
    <message>
        <source>%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Residual HP:%1</source>
        <translation>剩余血量：%1</translation>
    </message>
</context>
<context>
    <name>INNER_CALLED::worker</name>
    <message>
        <source>The match database cannot be written, no match will be recorded: %1</source>
        <translation>比赛数据库无法写入，比赛将不会被记录：%1</translation>
    </message>
    <message>
        <source>%1 rows written between matches could not be stored in the database</source>
        <translation>比赛间隙有%1条记录未能存入数据库</translation>
    </message>
    <message>
        <source>The rows of this match were lost: the database refused to commit them (%1)</source>
        <translation>本场比赛的记录已丢失：数据库拒绝提交（%1）</translation>
    </message>
    <message>
        <source>%1 rows of this match could not be stored in the database</source>
        <translation>本场比赛有%1条记录未能存入数据库</translation>
    </message>
</context>
<context>
    <name>KeychainPasswordStore</name>
    <message>
        <source>The web password is not kept: no keyring took it (%1)</source>
        <translation>网页密码未保存：没有可用的密钥环（%1）</translation>
    </message>
</context>
<context>
    <name>LogsDlg</name>
    <message>
        <source>LogsDlg</source>
        <translation>日志</translation>
    </message>
    <message>
        <source>Server</source>
        <translation>服务器</translation>
    </message>
    <message>
        <source>Robots</source>
        <translation>机器人</translation>
    </message>
</context>
<context>
    <name>PeripheralManager</name>
    <message>
        <source>Symbol 0 available now !</source>
        <translation>0号大符现已开放！</translation>
    </message>
    <message>
        <source>Symbol 1 available now !</source>
        <translation>1号大符现已开放！</translation>
    </message>
    <message>
        <source>Pillar %1 and Pillar %2 is available</source>
        <translation>立柱%1和立柱%2已开放</translation>
    </message>
    <message>
        <source>Pillar %1 is achieved by red team</source>
        <translation>立柱%1已被红方占领</translation>
    </message>
    <message>
        <source>Pillar %1 is achieved by blue team</source>
        <translation>立柱%1已被蓝方占领</translation>
    </message>
    <message>
        <source>Pillar recover red base robot hp:3000</source>
        <translation>立柱为红方基地恢复血量：3000</translation>
    </message>
    <message>
        <source>Pillar recover blue base robot hp:3000</source>
        <translation>立柱为蓝方基地恢复血量：3000</translation>
    </message>
    <message>
        <source>add_bullets 1: %1  total:%2</source>
        <translation>红方补弹：%1  总弹量：%2</translation>
    </message>
    <message>
        <source>add_bullets 2: %1  total:%2</source>
        <translation>蓝方补弹：%1  总弹量：%2</translation>
    </message>
    <message>
        <source>Pillar append resources.</source>
        <translation>立柱补充资源。</translation>
    </message>
    <message>
        <source>Auto append resources.</source>
        <translation>自动补充资源。</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>Infantry</source>
        <translation>步兵</translation>
    </message>
    <message>
        <source>Hero</source>
        <translation>英雄</translation>
    </message>
    <message>
        <source>sapper</source>
        <translation>工程</translation>
    </message>
    <message>
        <source>Base</source>
        <translation>基地</translation>
    </message>
    <message>
        <source>Unknown:%1</source>
        <translation>未知：%1</translation>
    </message>
    <message>
        <source>RED-%1</source>
        <translation>红方-%1</translation>
    </message>
    <message>
        <source>BLUE-%1</source>
        <translation>蓝方-%1</translation>
    </message>
    <message>
        <source>Artificial judgment</source>
        <translation>裁判判定</translation>
    </message>
    <message>
        <source>The other base has been destroyed</source>
        <translation>对方基地已被摧毁</translation>
    </message>
    <message>
        <source>Timeout,judged by all survivors HP</source>
        <translation>比赛超时，按存活单位总血量判定</translation>
    </message>
    <message>
        <source>All opponents have been killed</source>
        <translation>对方机器人已全部阵亡</translation>
    </message>
    <message>
        <source>Timeout,judged by base HP</source>
        <translation>比赛超时，按基地血量判定</translation>
    </message>
    <message>
        <source>Timeout,judged by survivors count</source>
        <translation>比赛超时，按存活机器人数量判定</translation>
    </message>
    <message>
        <source>Base offline too long time</source>
        <translation>基地离线时间过长</translation>
    </message>
    <message>
        <source>Win judged by achieved pillar</source>
        <translation>按占领立柱判定获胜</translation>
    </message>
    <message>
        <source>Unknown</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>Attacked</source>
        <translation>受到攻击</translation>
    </message>
    <message>
        <source>Over speed</source>
        <translation>射速超限</translation>
    </message>
    <message>
        <source>Over clock</source>
        <translation>射频超限</translation>
    </message>
    <message>
        <source>Power Overflow</source>
        <translation>功率超限</translation>
    </message>
    <message>
        <source>Module Offline</source>
        <translation>模块离线</translation>
    </message>
    <message>
        <source>Occupy Dec Blood Area </source>
        <translation>占领扣血区 </translation>
    </message>
    <message>
        <source>Punish</source>
        <translation>判罚</translation>
    </message>
    <message>
        <source>Uav illegal</source>
        <translation>无人机违规</translation>
    </message>
    <message>
        <source>Occupy Add Blood Area</source>
        <translation>占领加血区</translation>
    </message>
    <message>
        <source>Server Test</source>
        <translation>服务器测试</translation>
    </message>
    <message>
        <source>Airport Add Blood</source>
        <translation>停机坪加血</translation>
    </message>
    <message>
        <source>Recover</source>
        <translation>血量恢复</translation>
    </message>
    <message>
        <source>Server Reset</source>
        <translation>服务器复位</translation>
    </message>
    <message>
        <source>Server Kill</source>
        <translation>服务器击杀</translation>
    </message>
    <message>
        <source>Pillar Recover</source>
        <translation>立柱回血</translation>
    </message>
    <message>
        <source>Normal</source>
        <translation>普通弹</translation>
    </message>
    <message>
        <source>Golf</source>
        <translation>高尔夫弹</translation>
    </message>
    <message>
        <source>Strike</source>
        <translation>打击</translation>
    </message>
    <message>
        <source>Server Instance Already exists!</source>
        <translation>服务器实例已经存在！</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>错误</translation>
    </message>
    <message>
        <source>Start stopped while waiting for the lock file %1</source>
        <translation>等待锁文件 %1 时启动已停止</translation>
    </message>
</context>
<context>
    <name>RobotSelfCheck</name>
    <message>
        <source>Striker%1  </source>
        <translation>装甲模块%1  </translation>
    </message>
    <message>
        <source>Striker%1 </source>
        <translation>装甲模块%1 </translation>
    </message>
    <message>
        <source>RFID </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Camera </source>
        <translation>摄像头 </translation>
    </message>
    <message>
        <source>Blood%1 </source>
        <translation>血量模块%1 </translation>
    </message>
    <message>
        <source>UWB </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ShooterDetect0 </source>
        <translation>测速模块0 </translation>
    </message>
    <message>
        <source>ShooterDetect%1 </source>
        <translation>测速模块%1 </translation>
    </message>
</context>
<context>
    <name>SelfCheckWidget</name>
    <message>
        <source>自检</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>战车离线的模块</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>红方基地</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>蓝方基地</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正常</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>红方一号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>蓝方一号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>红方二号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>蓝方二号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>红方三号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>蓝方三号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>红方四号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>蓝方四号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>红方五号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>蓝方五号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>场内离线的模块</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>忽略，继续比赛</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>ServerOfflineWidget</name>
    <message>
        <source>RobotOffline</source>
        <translation>离线模块</translation>
    </message>
    <message>
        <source>战车离线的模块</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>红方基地</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>蓝方基地</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>正常</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>红方一号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>蓝方一号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>红方二号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>蓝方二号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>红方三号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>蓝方三号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>红方四号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>蓝方四号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>红方五号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>蓝方五号</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>场内离线的模块</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>定位模块基站离线模块</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>    </source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>SingleInstance</name>
    <message>
        <source>Cannot remove the lock file %1 left by process %2, which no longer runs: %3</source>
        <translation>无法删除已结束的进程 %2 留下的锁文件 %1：%3</translation>
    </message>
    <message>
        <source>Cannot create the lock file %1: %2</source>
        <translation>无法创建锁文件 %1：%2</translation>
    </message>
    <message>
        <source>Cannot remove the incomplete lock file %1: %2</source>
        <translation>无法删除不完整的锁文件 %1：%2</translation>
    </message>
    <message>
        <source>Cannot read the lock file %1: %2</source>
        <translation>无法读取锁文件 %1：%2</translation>
    </message>
    <message>
        <source>The lock file %1 is not a regular file</source>
        <translation>锁文件 %1 不是普通文件</translation>
    </message>
    <message>
        <source>The lock file %1 is a symbolic link</source>
        <translation>锁文件 %1 是符号链接</translation>
    </message>
    <message>
        <source>Cannot create the removal guard %1: %2</source>
        <translation>无法创建删除保护文件 %1：%2</translation>
    </message>
    <message>
        <source>Cannot read the removal guard %1: %2</source>
        <translation>无法读取删除保护文件 %1：%2</translation>
    </message>
    <message>
        <source>Cannot remove the stale removal guard %1: %2</source>
        <translation>无法删除遗留的删除保护文件 %1：%2</translation>
    </message>
</context>
<context>
    <name>SkirmixServeSerialPortManager</name>
    <message>
        <source>SerialPort thread is %1</source>
        <translation>串口线程：%1</translation>
    </message>
    <message>
        <source>Device Open Success (%1)</source>
        <translation>设备打开成功（%1）</translation>
    </message>
    <message>
        <source>Connected device Count: %1</source>
        <translation>已连接设备数：%1</translation>
    </message>
    <message>
        <source>Device[%1] Open Error:%2</source>
        <translation>设备[%1]打开错误：%2</translation>
    </message>
    <message>
        <source>Device Device disconnected,%1</source>
        <translation>设备已断开连接，%1</translation>
    </message>
</context>
<context>
    <name>SkirmixServer</name>
    <message>
        <source>Ready</source>
        <translation>就绪</translation>
    </message>
    <message>
        <source>Preparing</source>
        <translation>准备阶段</translation>
    </message>
    <message>
        <source>SelfChecking</source>
        <translation>自检阶段</translation>
    </message>
    <message>
        <source>Freezed</source>
        <translation>五秒倒计时</translation>
    </message>
    <message>
        <source>Fighting</source>
        <translation>比赛中</translation>
    </message>
    <message>
        <source>Validating</source>
        <translation>结算中</translation>
    </message>
    <message>
        <source>Replay</source>
        <translation>回放</translation>
    </message>
    <message>
        <source>Confirmed</source>
        <translation>已确认</translation>
    </message>
    <message>
        <source>Red Base</source>
        <translation>红方基地</translation>
    </message>
    <message>
        <source>Blue Base</source>
        <translation>蓝方基地</translation>
    </message>
    <message>
        <source>Red %1</source>
        <translation>红方%1号</translation>
    </message>
    <message>
        <source>Blue %1</source>
        <translation>蓝方%1号</translation>
    </message>
    <message>
        <source>Unknow</source>
        <translation>未知</translation>
    </message>
    <message>
        <source>红方大符</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>蓝方大符</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>红方神符立柱</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>蓝方神符立柱</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>红方加弹机构</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>蓝方加弹机构</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>资源岛主控</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>PILLAR_RFID_0</source>
        <translation>立柱0 RFID</translation>
    </message>
    <message>
        <source>PILLAR_RFID_1</source>
        <translation>立柱1 RFID</translation>
    </message>
    <message>
        <source>PILLAR_RFID_2</source>
        <translation>立柱2 RFID</translation>
    </message>
    <message>
        <source>PILLAR_RFID_3</source>
        <translation>立柱3 RFID</translation>
    </message>
    <message>
        <source>PILLAR_RFID_4</source>
        <translation>立柱4 RFID</translation>
    </message>
    <message>
        <source>PILLAR_RFID_5</source>
        <translation>立柱5 RFID</translation>
    </message>
    <message>
        <source>PILLAR_LED_0</source>
        <translation>立柱0 灯效</translation>
    </message>
    <message>
        <source>PILLAR_LED_1</source>
        <translation>立柱1 灯效</translation>
    </message>
    <message>
        <source>PILLAR_LED_2</source>
        <translation>立柱2 灯效</translation>
    </message>
    <message>
        <source>PILLAR_LED_3</source>
        <translation>立柱3 灯效</translation>
    </message>
    <message>
        <source>PILLAR_LED_4</source>
        <translation>立柱4 灯效</translation>
    </message>
    <message>
        <source>PILLAR_LED_5</source>
        <translation>立柱5 灯效</translation>
    </message>
    <message>
        <source>LIFT_0</source>
        <translation>升降台0</translation>
    </message>
    <message>
        <source>LIFT_1</source>
        <translation>升降台1</translation>
    </message>
    <message>
        <source>LIFT_2</source>
        <translation>升降台2</translation>
    </message>
    <message>
        <source>LIFT_3</source>
        <translation>升降台3</translation>
    </message>
    <message>
        <source>Main thread is %1</source>
        <translation>主线程为 %1</translation>
    </message>
    <message>
        <source>Start Prepare Countdown...</source>
        <translation>开始准备倒计时...</translation>
    </message>
    <message>
        <source>Start Selfchecking...</source>
        <translation>开始自检...</translation>
    </message>
    <message>
        <source>Start countdown...</source>
        <translation>开始倒计时...</translation>
    </message>
    <message>
        <source>Reset Game Status</source>
        <translation>重置比赛状态</translation>
    </message>
    <message>
        <source>The countdown paused!</source>
        <translation>倒计时已暂停！</translation>
    </message>
    <message>
        <source>The countdown continue!</source>
        <translation>倒计时继续！</translation>
    </message>
    <message>
        <source>Game Over,timeout!</source>
        <translation>比赛结束，时间到！</translation>
    </message>
    <message>
        <source>Game Started</source>
        <translation>比赛开始</translation>
    </message>
    <message>
        <source>[S] - </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[R]</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>[R] - </source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 bytes/s</source>
        <translation>%1 字节/秒</translation>
    </message>
    <message>
        <source>%1 kb/s</source>
        <translation>%1 KB/秒</translation>
    </message>
    <message>
        <source>Send Message[%1] to all client</source>
        <translation>向所有客户端发送消息[%1]</translation>
    </message>
    <message>
        <source>Committed success!</source>
        <translation>提交成功！</translation>
    </message>
    <message>
        <source>Committed failed!</source>
        <translation>提交失败！</translation>
    </message>
    <message>
        <source>Reset All Robots</source>
        <translation>重置所有机器人</translation>
    </message>
    <message>
        <source>Reboot All Robots</source>
        <translation>重启所有机器人</translation>
    </message>
    <message>
        <source>Power:</source>
        <translation>功率：</translation>
    </message>
    <message>
        <source>Click to shutdown the robot</source>
        <translation>点击关闭机器人</translation>
    </message>
    <message>
        <source>MiniMap</source>
        <translation>小地图</translation>
    </message>
    <message>
        <source>Prepare Start</source>
        <translation>准备开始</translation>
    </message>
    <message>
        <source>%v/%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Confirm</source>
        <translation>确认</translation>
    </message>
    <message>
        <source>All uints are ready, start game now ?</source>
        <translation>所有单位已准备就绪，现在开始比赛吗？</translation>
    </message>
    <message>
        <source>Robot event viewer %1 could not be started: %2</source>
        <translation>机器人事件查看器 %1 无法启动：%2</translation>
    </message>
    <message>
        <source>Red base offline for %1 !</source>
        <translation>红方基地已离线%1秒！</translation>
    </message>
    <message>
        <source>Blue base offline for %1 !</source>
        <translation>蓝方基地已离线%1秒！</translation>
    </message>
    <message>
        <source>Both base offline for too long time !</source>
        <translation>双方基地离线时间过长！</translation>
    </message>
    <message>
        <source>Red base offline for too long time !</source>
        <translation>红方基地离线时间过长！</translation>
    </message>
    <message>
        <source>Blue base offline for too long time !</source>
        <translation>蓝方基地离线时间过长！</translation>
    </message>
    <message>
        <source>Warning</source>
        <translation>警告</translation>
    </message>
    <message>
        <source>Determine to judge the red team win?</source>
        <translation>确定判定红方获胜吗？</translation>
    </message>
    <message>
        <source>Red team win judged by Server</source>
        <translation>服务器判定红方获胜</translation>
    </message>
    <message>
        <source>Determine to judge the blue team win?</source>
        <translation>确定判定蓝方获胜吗？</translation>
    </message>
    <message>
        <source>Blue team win judged by Server</source>
        <translation>服务器判定蓝方获胜</translation>
    </message>
    <message>
        <source>Draw judged by Server</source>
        <translation>服务器判定平局</translation>
    </message>
    <message>
        <source>Kill All Robots</source>
        <translation>击毁全部机器人</translation>
    </message>
    <message>
        <source>Red team win judged by achieved pillar</source>
        <translation>红方占领立柱获胜</translation>
    </message>
    <message>
        <source>Blue team win judged by achieved pillar</source>
        <translation>蓝方占领立柱获胜</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>红方</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>蓝方</translation>
    </message>
    <message>
        <source>Red Team Total Bullets: %1</source>
        <translation>红方总弹量：%1</translation>
    </message>
    <message>
        <source>Blue Team Total Bullets: %1</source>
        <translation>蓝方总弹量：%1</translation>
    </message>
    <message>
        <source>Game over,%1</source>
        <translation>比赛结束，%1</translation>
    </message>
    <message>
        <source>Committing data to database....please wait</source>
        <translation>正在向数据库提交数据……请稍候</translation>
    </message>
    <message>
        <source>No match transaction was open: nothing was committed</source>
        <translation>没有进行中的比赛事务：未提交任何数据</translation>
    </message>
    <message>
        <source>Draw</source>
        <translation>平局</translation>
    </message>
    <message>
        <source>Red team win,</source>
        <translation>红方获胜，</translation>
    </message>
    <message>
        <source>Blue team win,</source>
        <translation>蓝方获胜，</translation>
    </message>
    <message>
        <source>yyyy-MM-dd hh:mm:ss</source>
        <translation>yyyy-MM-dd hh:mm:ss</translation>
    </message>
    <message>
        <source>Score confirmed!</source>
        <translation>比分已确认！</translation>
    </message>
    <message>
        <source>Red base&apos;s hp lose:%1[</source>
        <translation>红方基地损失血量：%1[</translation>
    </message>
    <message>
        <source>Blue base&apos;s hp lose:%1[</source>
        <translation>蓝方基地损失血量：%1[</translation>
    </message>
    <message>
        <source>Communication Error!</source>
        <translation>通信错误！</translation>
    </message>
    <message>
        <source>RED %1</source>
        <translation>红方%1号</translation>
    </message>
    <message>
        <source>BLUE %1</source>
        <translation>蓝方%1号</translation>
    </message>
    <message>
        <source>ATTACK</source>
        <translation>攻击</translation>
    </message>
    <message>
        <source>OVERSPEED</source>
        <translation>射速超限</translation>
    </message>
    <message>
        <source>OVERCLOCK</source>
        <translation>射频超限</translation>
    </message>
    <message>
        <source>POWEROVERFLOW</source>
        <translation>功率超限</translation>
    </message>
    <message>
        <source>MODULEOFFLINE</source>
        <translation>模块离线</translation>
    </message>
    <message>
        <source>PUNISH</source>
        <translation>判罚</translation>
    </message>
    <message>
        <source>Error:Robot ID Collision,%1!</source>
        <translation>错误：机器人ID冲突，%1！</translation>
    </message>
    <message>
        <source>%1 taken over by uid %2 (was uid %3)</source>
        <translation>%1已由uid %2接管（原uid %3）</translation>
    </message>
    <message>
        <source>red base</source>
        <translation>红方基地</translation>
    </message>
    <message>
        <source>blue base</source>
        <translation>蓝方基地</translation>
    </message>
    <message>
        <source>V:%1, A:%2</source>
        <translation>电压:%1, 电流:%2</translation>
    </message>
    <message>
        <source>--</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Robot[%1] came back after %2 s offline and was killed</source>
        <translation>机器人[%1]离线%2秒后返回，已被击毁</translation>
    </message>
    <message>
        <source>Reconnect hp:%1 from robot:%2</source>
        <translation>机器人%2重连血量：%1</translation>
    </message>
    <message>
        <source>Old remain hp:%1</source>
        <translation>原剩余血量：%1</translation>
    </message>
    <message>
        <source>New remain hp:%1</source>
        <translation>新剩余血量：%1</translation>
    </message>
    <message>
        <source>Robot[%1] base set HP again after offline&lt; 15s</source>
        <translation>机器人[%1]离线不足15秒，重新设置血量</translation>
    </message>
    <message>
        <source>Robot[%1] back after %2 s offline; no HP of this match to restore</source>
        <translation>机器人[%1]离线%2秒后返回，本场没有可恢复的血量</translation>
    </message>
    <message>
        <source>Robot[%1]  offline &gt; 15s and  be killed</source>
        <translation>机器人[%1]离线超过15秒，已被击毁</translation>
    </message>
    <message>
        <source>Robot[%1] Set hp success!</source>
        <translation>机器人[%1]设置血量成功！</translation>
    </message>
    <message>
        <source>Reconnect hp from %1 base:%2</source>
        <translation>%1基地重连血量：%2</translation>
    </message>
    <message>
        <source>%1 base set HP again after offline&lt; 15s</source>
        <translation>%1基地离线不足15秒，重新设置血量</translation>
    </message>
    <message>
        <source>%1 base offline &gt; 15s</source>
        <translation>%1基地离线超过15秒</translation>
    </message>
    <message>
        <source>%1 base set hp success!</source>
        <translation>%1基地设置血量成功！</translation>
    </message>
    <message>
        <source>Robot[%1,%2] achive denfence rune</source>
        <translation>机器人[%1,%2]获得防御符</translation>
    </message>
    <message>
        <source>%1 weapon fire, bullet type:[%2], speed: %3, freq: %4</source>
        <translation>%1发射，弹丸类型：[%2]，射速：%3，射频：%4</translation>
    </message>
    <message>
        <source>%1 HP changed, type: [%2,%3],HP: %4%5</source>
        <translation>%1血量变化，类型：[%2,%3]，血量：%4%5</translation>
    </message>
    <message>
        <source>%1 HP changed, type: [%2,%3],HP: %4%5,Overflow:%6</source>
        <translation>%1血量变化，类型：[%2,%3]，血量：%4%5，超限：%6</translation>
    </message>
    <message>
        <source>Command %1 (value %2, seq %3) to %4 given up: the unit was resynchronised</source>
        <translation>发往%4的命令%1（值%2，序号%3）已放弃：该单元已重新同步</translation>
    </message>
    <message>
        <source>Robot[%1-%2] was killed by Server</source>
        <translation>机器人[%1-%2]已被服务器击毁</translation>
    </message>
    <message>
        <source>RED</source>
        <translation>红方</translation>
    </message>
    <message>
        <source>BLUE</source>
        <translation>蓝方</translation>
    </message>
    <message>
        <source> NO:%1  send:%2  ack:%3 </source>
        <translation> 编号:%1  发送:%2  确认:%3 </translation>
    </message>
    <message>
        <source>Inactive</source>
        <translation>未激活</translation>
    </message>
    <message>
        <source>Available</source>
        <translation>可激活</translation>
    </message>
    <message>
        <source>Activating</source>
        <translation>激活中</translation>
    </message>
    <message>
        <source>Achieved</source>
        <translation>已激活</translation>
    </message>
    <message>
        <source>Shortcut Close</source>
        <translation>捷径关闭</translation>
    </message>
    <message>
        <source>Shortcut Open</source>
        <translation>捷径开启</translation>
    </message>
    <message>
        <source>Attack Inactive</source>
        <translation>攻击失效</translation>
    </message>
    <message>
        <source>Pillar Inactive</source>
        <translation>立柱未激活</translation>
    </message>
    <message>
        <source>Pillar Available</source>
        <translation>立柱可占领</translation>
    </message>
    <message>
        <source>Pillar Red Activating</source>
        <translation>红方占领中</translation>
    </message>
    <message>
        <source>Pillar Blue Activating</source>
        <translation>蓝方占领中</translation>
    </message>
    <message>
        <source>Pillar Red Achieved</source>
        <translation>红方已占领</translation>
    </message>
    <message>
        <source>Pillar Blue Achieved</source>
        <translation>蓝方已占领</translation>
    </message>
    <message>
        <source>No RFID</source>
        <translation>无卡</translation>
    </message>
    <message>
        <source>Red RFID</source>
        <translation>红方卡</translation>
    </message>
    <message>
        <source>Blue RFID</source>
        <translation>蓝方卡</translation>
    </message>
    <message>
        <source>Nomal</source>
        <translation>正常</translation>
    </message>
    <message>
        <source>Blocking</source>
        <translation>卡弹</translation>
    </message>
    <message>
        <source>Empty</source>
        <translation>空弹</translation>
    </message>
    <message>
        <source>Moto Error</source>
        <translation>电机故障</translation>
    </message>
    <message>
        <source>Speed Error</source>
        <translation>速度故障</translation>
    </message>
    <message>
        <source>Bullets 0 Blocking</source>
        <translation>0号加弹机构卡弹</translation>
    </message>
    <message>
        <source>Bullets 0 Empty</source>
        <translation>0号加弹机构空弹</translation>
    </message>
    <message>
        <source>Bullets 0 Moto Error</source>
        <translation>0号加弹机构电机故障</translation>
    </message>
    <message>
        <source>Bullets 0 Speed Error</source>
        <translation>0号加弹机构速度故障</translation>
    </message>
    <message>
        <source>Bullets 1 Blocking</source>
        <translation>1号加弹机构卡弹</translation>
    </message>
    <message>
        <source>Bullets 1 Empty</source>
        <translation>1号加弹机构空弹</translation>
    </message>
    <message>
        <source>Bullets 1 Moto Error</source>
        <translation>1号加弹机构电机故障</translation>
    </message>
    <message>
        <source>Bullets 1 Speed Error</source>
        <translation>1号加弹机构速度故障</translation>
    </message>
    <message>
        <source>Time:</source>
        <translation>时间：</translation>
    </message>
    <message>
        <source>Target:</source>
        <translation>目标：</translation>
    </message>
    <message>
        <source>Send  level 1 warning to red team!</source>
        <translation>向红方发送一级警告！</translation>
    </message>
    <message>
        <source>Send  level 1 warning to blue team!</source>
        <translation>向蓝方发送一级警告！</translation>
    </message>
    <message>
        <source>Send  level 2 warning to red team!</source>
        <translation>向红方发送二级警告！</translation>
    </message>
    <message>
        <source>Send  level 2 warning to blue team!</source>
        <translation>向蓝方发送二级警告！</translation>
    </message>
    <message>
        <source>基地被摧毁</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>可移动机器人被团灭</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>比赛时间到，基地与机器人剩余血量</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>比赛时间到，机器人剩余血量</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>比赛时间到，基地血量</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Big buff[%1] have being occupying!</source>
        <translation>大符[%1]正在被占领！</translation>
    </message>
    <message>
        <source>[%1] activate the main buff[%2]</source>
        <translation>[%1]激活了大符[%2]</translation>
    </message>
    <message>
        <source>%1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Red team landed source island.</source>
        <translation>红方登上资源岛。</translation>
    </message>
    <message>
        <source>Blue team landed source island.</source>
        <translation>蓝方登上资源岛。</translation>
    </message>
    <message>
        <source>Both team landed source island.</source>
        <translation>双方登上资源岛。</translation>
    </message>
    <message>
        <source>Airport %1 is inactive</source>
        <translation>%1停机坪未激活</translation>
    </message>
    <message>
        <source>Airport %1 is available</source>
        <translation>%1停机坪已开放</translation>
    </message>
    <message>
        <source>Airport %1 is activating</source>
        <translation>%1停机坪占领中</translation>
    </message>
    <message>
        <source>Airport %1 is achieved</source>
        <translation>%1停机坪已占领</translation>
    </message>
    <message>
        <source>Airport %1 is dead</source>
        <translation>%1停机坪冷却中</translation>
    </message>
    <message>
        <source>Shortcut %1 is close</source>
        <translation>捷径%1关闭</translation>
    </message>
    <message>
        <source>Shortcut %1 is open</source>
        <translation>捷径%1开启</translation>
    </message>
    <message>
        <source>Live-broadcast address %1 is not an http or https address; it is not used.</source>
        <translation>直播地址%1不是http或https地址，不予使用。</translation>
    </message>
    <message>
        <source>非法选项组合，请重新选择！</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>ID不能相同</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not an http or https address with a host; the live-broadcast addresses are not saved.</source>
        <translation>%1不是带主机的http或https地址，直播地址未保存。</translation>
    </message>
    <message>
        <source>Querying divisions ...</source>
        <translation>正在查询赛区 ...</translation>
    </message>
    <message>
        <source>Error:Please select a division</source>
        <translation>错误：请选择赛区</translation>
    </message>
    <message>
        <source>Error:Please input username</source>
        <translation>错误：请输入用户名</translation>
    </message>
    <message>
        <source>Error:Please input password</source>
        <translation>错误：请输入密码</translation>
    </message>
    <message>
        <source>Sending login request...</source>
        <translation>正在发送登录请求...</translation>
    </message>
    <message>
        <source>Retrieve division failed !</source>
        <translation>获取赛区失败！</translation>
    </message>
    <message>
        <source>Please login ...</source>
        <translation>请登录 ...</translation>
    </message>
    <message>
        <source>Error:%1</source>
        <translation>错误：%1</translation>
    </message>
    <message>
        <source>Login Success</source>
        <translation>登录成功</translation>
    </message>
</context>
<context>
    <name>SocketManager</name>
    <message>
        <source>Red</source>
        <translation>红方</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>蓝方</translation>
    </message>
    <message>
        <source>Socket thread is %1</source>
        <translation>客户端通信线程：%1</translation>
    </message>
    <message>
        <source>Server started,listen on TCP port:%1</source>
        <translation>服务器已启动，监听TCP端口：%1</translation>
    </message>
    <message>
        <source>Start server failed!</source>
        <translation>服务器启动失败！</translation>
    </message>
    <message>
        <source>Client Message:[%1-%2].%3</source>
        <translation>客户端消息：[%1-%2].%3</translation>
    </message>
    <message>
        <source>Team[%1] isReady </source>
        <translation>队伍[%1]已就绪 </translation>
    </message>
    <message>
        <source>[%1]Rejected,client program missing on the server!</source>
        <translation>[%1]已拒绝，服务器上缺少客户端程序！</translation>
    </message>
    <message>
        <source>[%1]Rejected,client digest error!</source>
        <translation>[%1]已拒绝，客户端校验值错误！</translation>
    </message>
    <message>
        <source>New client connected,%1</source>
        <translation>新客户端已连接，%1</translation>
    </message>
    <message>
        <source>Accepted,robot:[%1-%2].%3  version:%4, IP:%5</source>
        <translation>已接受，机器人：[%1-%2].%3  版本：%4，IP：%5</translation>
    </message>
    <message>
        <source>Client[%1-%2] reads too slowly, dropped,%3</source>
        <translation>客户端[%1-%2]读取过慢，已断开，%3</translation>
    </message>
    <message>
        <source>[%1]Client reads too slowly, dropped</source>
        <translation>[%1]客户端读取过慢，已断开</translation>
    </message>
    <message>
        <source>Client[%1-%2] disconnected,%3</source>
        <translation>客户端[%1-%2]已断开连接，%3</translation>
    </message>
    <message>
        <source>Client program %1 missing or empty, every client will be rejected!</source>
        <translation>客户端程序%1缺失或为空，所有客户端都将被拒绝！</translation>
    </message>
    <message>
        <source>[%1]Too many connections without login, refused</source>
        <translation>[%1]未登录的连接过多，已拒绝</translation>
    </message>
    <message>
        <source>Client connections cannot be accepted (%1), waiting until connections close</source>
        <translation>无法接受客户端连接（%1），等待连接关闭</translation>
    </message>
    <message>
        <source>Packages to all clients cannot be sent (%1)</source>
        <translation>无法向所有客户端发送数据包（%1）</translation>
    </message>
    <message>
        <source>Packages to all clients are sent again</source>
        <translation>已恢复向所有客户端发送数据包</translation>
    </message>
    <message>
        <source>Field-device</source>
        <translation>外设</translation>
    </message>
</context>
<context>
    <name>SocketRobotManager</name>
    <message>
        <source>Socket Robot thread is %1</source>
        <translation>机器人通信线程：%1</translation>
    </message>
    <message>
        <source>Robot</source>
        <translation>机器人</translation>
    </message>
</context>
<context>
    <name>StatisticsWidget</name>
    <message>
        <source>Statistics - press Del to clean datas</source>
        <translation>链路统计 - 按 Del 键清空数据</translation>
    </message>
    <message>
        <source>Statistics</source>
        <translation>统计</translation>
    </message>
    <message>
        <source>Rate</source>
        <translation>速率</translation>
    </message>
    <message>
        <source>ID</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Sequence</source>
        <translation>序号</translation>
    </message>
    <message>
        <source>Total Bytes</source>
        <translation>总字节数</translation>
    </message>
    <message>
        <source>Total Packages</source>
        <translation>总包数</translation>
    </message>
    <message>
        <source>Loss Packages</source>
        <translation>丢包数</translation>
    </message>
    <message>
        <source>Loss Rate</source>
        <translation>丢包率</translation>
    </message>
    <message>
        <source>Delay</source>
        <translation>延迟</translation>
    </message>
    <message>
        <source>RSSI</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Power</source>
        <translation>功率</translation>
    </message>
    <message>
        <source>Reset</source>
        <translation>重置</translation>
    </message>
</context>
<context>
    <name>UdpReceiveQueue</name>
    <message>
        <source>%1 socket receive buffer is %2 bytes, less than the %3 asked (net.core.rmem_max)</source>
        <translation>%1套接字接收缓冲区为 %2 字节，小于申请的 %3 字节（net.core.rmem_max）</translation>
    </message>
    <message>
        <source>%1 socket dropped %2 datagrams, %3 in all</source>
        <translation>%1套接字丢弃了 %2 个数据报，共 %3 个</translation>
    </message>
</context>
<context>
    <name>WebServerRequestManager</name>
    <message>
        <source>The competition server did not answer the result of game %1</source>
        <translation>比赛服务器未响应第%1场比赛的结果</translation>
    </message>
    <message>
        <source>The competition server did not answer the statistics of game %1</source>
        <translation>比赛服务器未响应第%1场比赛的统计数据</translation>
    </message>
    <message>
        <source>The competition server refused the result of game %1 (status %2)</source>
        <translation>比赛服务器拒绝了第%1场比赛的结果（状态 %2）</translation>
    </message>
    <message>
        <source>The competition server refused the statistics of game %1 (status %2)</source>
        <translation>比赛服务器拒绝了第%1场比赛的统计数据（状态 %2）</translation>
    </message>
</context>
</TS>
